// Checks run on a drawn page: text that sticks out, is cut off or overlaps, the controls of the
// accessibility tree and their names, contrast, and labels that leave out what a control shows.
// The ones that run in the page (passed to page.evaluate) see only what they define themselves.
// Text that sticks out of the window, is cut off by a box around it, or lies on other text.
export function layoutProblems(rootSelector) {
  const problems = [];
  const width = document.documentElement.clientWidth;
  if (!rootSelector && document.documentElement.scrollWidth > width + 1) {
    problems.push(`the page is wider than the window: ${document.documentElement.scrollWidth} > ${width}`);
  }
  const root = rootSelector ? document.querySelector(rootSelector) : document.body;
  const boxes = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const words = node.textContent.trim();
    const element = node.parentElement;
    if (!words || element.closest("[hidden], option, select, datalist, script")) continue;
    if (!rootSelector && element.closest("dialog")) continue;
    if (element.closest("details:not([open])") && !element.closest("summary")) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const whole = range.getBoundingClientRect();
    if (whole.width < 1 || whole.height < 1) continue;
    if (whole.right > width + 1 || whole.left < -1) problems.push(`"${words}" leaves the window`);
    for (let box = element; box && box !== document.documentElement; box = box.parentElement) {
      const style = getComputedStyle(box);
      if (style.overflowX === "visible" && style.overflowY === "visible") continue;
      const frame = box.getBoundingClientRect();
      if (whole.left < frame.left - 1 || whole.right > frame.right + 1 || whole.top < frame.top - 1 || whole.bottom > frame.bottom + 1) {
        problems.push(`"${words}" is cut off by its ${box.tagName.toLowerCase()}.${box.className}`);
      }
      break;
    }
    for (const rect of range.getClientRects()) if (rect.width >= 1 && rect.height >= 1) boxes.push({ rect, node, words });
  }
  for (let i = 0; i < boxes.length; i++) {
    for (let j = i + 1; j < boxes.length; j++) {
      const a = boxes[i];
      const b = boxes[j];
      if (a.node === b.node) continue;
      const across = Math.min(a.rect.right, b.rect.right) - Math.max(a.rect.left, b.rect.left);
      const down = Math.min(a.rect.bottom, b.rect.bottom) - Math.max(a.rect.top, b.rect.top);
      if (across > 2 && down > 4) problems.push(`"${a.words}" overlaps "${b.words}"`);
    }
  }
  return problems;
}

// The controls of the accessibility tree (as screen readers get it), each "role name".
const CONTROL_ROLES = ["button", "link", "textbox", "searchbox", "combobox", "spinbutton", "checkbox", "radio", "switch", "tab", "slider", "menuitem"];

export function controlsOf(snapshot) {
  const controls = [];
  for (const line of snapshot.split("\n")) {
    // A control whose name is not its text is written with the text after a colon.
    const match = /^\s*- ([a-z]+)(?: "((?:[^"\\]|\\.)*)")?(?: \[[^\]]*\])*(?::.*)?$/.exec(line);
    if (match && CONTROL_ROLES.includes(match[1])) controls.push({ role: match[1], name: match[2] === undefined ? "" : JSON.parse(`"${match[2]}"`) });
  }
  return controls;
}

export function nameProblems(controls) {
  const problems = [];
  const counts = new Map();
  for (const { role, name } of controls) {
    if (!name.trim()) problems.push(`a ${role} without a name`);
    else counts.set(name, (counts.get(name) ?? 0) + 1);
  }
  for (const [name, count] of counts) if (count > 1) problems.push(`${count} controls named "${name}"`);
  return problems;
}

// Runs in the page: text whose contrast with what lies behind it is under 4.5:1 (3:1 for large
// text), the controls' own text as well as their placeholders; disabled controls are exempt.
// Backgrounds are composed up the tree; pictures behind text are left out of the reckoning.
export function contrastProblems() {
  const rgba = (text) => {
    const parts = /rgba?\(([^)]+)\)/.exec(text)?.[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    return parts ? [parts[0], parts[1], parts[2], parts.length > 3 ? parts[3] : 1] : [0, 0, 0, 0];
  };
  const over = (top, bottom) => {
    const alpha = top[3] + bottom[3] * (1 - top[3]);
    if (!alpha) return [0, 0, 0, 0];
    return [0, 1, 2].map((i) => (top[i] * top[3] + bottom[i] * bottom[3] * (1 - top[3])) / alpha).concat(alpha);
  };
  const luminance = ([r, g, b]) => {
    const channel = (value) => {
      const c = value / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  };
  const backgroundOf = (element) => {
    const layers = [];
    for (let at = element; at; at = at.parentElement) layers.push(rgba(getComputedStyle(at).backgroundColor));
    let colour = [255, 255, 255, 1]; // the canvas under everything
    for (const layer of layers.reverse()) colour = over(layer, colour);
    return colour;
  };
  const opacityOf = (element) => {
    let opacity = 1;
    for (let at = element; at; at = at.parentElement) opacity *= Number(getComputedStyle(at).opacity);
    return opacity;
  };
  const problems = [];
  const check = (element, colourText, what) => {
    const style = getComputedStyle(element);
    const background = backgroundOf(element);
    const colour = rgba(colourText);
    colour[3] *= opacityOf(element);
    const text = over(colour, background);
    const [light, dark] = [luminance(text), luminance(background)].sort((a, b) => b - a);
    const ratio = (light + 0.05) / (dark + 0.05);
    const size = parseFloat(style.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
    if (ratio < (large ? 3 : 4.5)) problems.push(`${what} "${(element.textContent || element.placeholder).trim().slice(0, 40)}" (${element.className || element.tagName}): ${ratio.toFixed(2)}:1 at ${size}px`);
  };
  for (const element of document.querySelectorAll("body *")) {
    if (!element.checkVisibility({ visibilityProperty: true }) || element.closest(":disabled, .visually-hidden, option")) continue;
    if ([...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim())) check(element, getComputedStyle(element).color, "text");
    if (element.placeholder) check(element, getComputedStyle(element, "::placeholder").color, "placeholder");
  }
  return problems;
}

// What a control shows must be part of the name it is announced with, so a user who says or
// looks for the visible word finds it.
export function hiddenLabelProblems() {
  const problems = [];
  for (const element of document.querySelectorAll("button[aria-label], a[aria-label]")) {
    const shown = element.innerText.replace(/^[▶\s]+/, "").trim();
    if (shown && !element.getAttribute("aria-label").includes(shown)) problems.push(`"${element.getAttribute("aria-label")}" leaves out "${shown}"`);
  }
  return problems;
}
