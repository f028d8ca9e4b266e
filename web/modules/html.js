// The only way this page makes markup. A value placed in an html`…` template is escaped for the
// text or quoted attribute it stands in, unless it is itself the result of an html`…` template
// (or a list of them), which is our own markup and goes in as it is. So a name or an error
// sentence from the launcher can never become an element or an attribute, and nobody has to
// remember to escape it.

const ESCAPES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

function escapeText(text) {
  return text.replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

// Markup we made ourselves. The text is private, so nothing outside this module can dress a
// string up as markup.
class Markup {
  #text;
  constructor(text) {
    this.#text = text;
  }
  toString() {
    return this.#text;
  }
}

// Where an interpolation stands: in text, inside a tag but outside any quotes, or inside a
// quoted attribute value.
const TEXT = 0;
const TAG = 1;
const ATTRIBUTE = 2;

// The places of a template's interpolations depend only on its fixed parts, which are the same
// array on every call of the same template, so they are worked out once.
const placesOf = new WeakMap();

function places(strings) {
  const known = placesOf.get(strings);
  if (known) return known;
  const found = [];
  let where = TEXT;
  let quote = "";
  strings.forEach((part, index) => {
    for (let at = 0; at < part.length; at++) {
      const c = part[at];
      if (where === TEXT) {
        // A "<" just before a value counts too, or the value could name a tag.
        if (c === "<" && (at === part.length - 1 || /[A-Za-z/!]/.test(part[at + 1]))) where = TAG;
      } else if (where === TAG) {
        if (c === '"' || c === "'") {
          where = ATTRIBUTE;
          quote = c;
        } else if (c === ">") where = TEXT;
      } else if (c === quote) where = TAG;
    }
    if (index < strings.length - 1) found.push(where);
  });
  placesOf.set(strings, found);
  return found;
}

function inText(value) {
  if (value instanceof Markup) return value.toString();
  if (Array.isArray(value)) return value.map(inText).join("");
  return escapeText(String(value ?? ""));
}

function inAttribute(value) {
  // Even our own markup is only text inside a quoted value.
  if (Array.isArray(value)) return value.map(inAttribute).join("");
  return escapeText(String(value ?? ""));
}

// Inside a tag, any text could add an attribute (an unquoted value or "onclick=…" needs no
// character that escaping would change), so only our own markup may stand there: flag()
// results, or nothing.
function inTag(value) {
  if (value instanceof Markup) return value.toString();
  if (Array.isArray(value)) return value.map(inTag).join("");
  if (value === null || value === undefined || value === "") return "";
  throw new TypeError("html: only markup may stand inside a tag; quote the attribute value");
}

const PLACE_WRITERS = [inText, inTag, inAttribute];

export function html(strings, ...values) {
  const where = places(strings);
  let text = strings[0];
  values.forEach((value, index) => {
    text += PLACE_WRITERS[where[index]](value) + strings[index + 1];
  });
  return new Markup(text);
}

// A boolean attribute such as disabled or selected, present when on is true.
export function flag(name, on) {
  if (!/^[a-z-]+$/.test(name)) throw new TypeError("html: not an attribute name: " + name);
  return new Markup(on ? " " + name : "");
}

// Puts markup into an element. Plain strings are refused, so nothing reaches innerHTML without
// having gone through html`…`.
export function put(element, markup) {
  if (!(markup instanceof Markup)) throw new TypeError("put: html`…` markup expected");
  element.innerHTML = markup.toString();
}
