// Draws the current page whole from the state whenever it changes, with the navigation and the
// breadcrumb, and gives the focus back to the control that had it; on entering another page the
// focus goes to that page's heading, so keyboard and screen reader users start at its content.
import { html, put } from "./html.js";
import { currentPage, pageLabel, PAGES } from "./navigation.js";
import { disableControls } from "./parts.js";
import { activeProfile, state, watch } from "./store.js";
import * as crash from "./pages/crash.js";
import * as discover from "./pages/discover.js";
import * as home from "./pages/home.js";
import * as mods from "./pages/mods.js";
import * as profiles from "./pages/profiles.js";
import * as servers from "./pages/servers.js";
import * as settings from "./pages/settings.js";

// Each page draws itself with render(profile); entered(profile), where a page has it, starts the
// reads the page needs after it is drawn.
const PAGE_MODULES = { home, profiles, mods, discover, servers, crash, settings };

const view = document.getElementById("view");

export function drawNav(page) {
  const list = document.getElementById("nav");
  if (!list.childElementCount) {
    put(list, html`${PAGES.map(([name, label]) => html`<li><a class="nav-link" href="#${name}" data-page="${name}">${label}</a></li>`)}`);
  }
  for (const link of list.querySelectorAll("a")) {
    if (link.dataset.page === page) link.setAttribute("aria-current", "page");
    else link.removeAttribute("aria-current");
  }
  document.getElementById("crumb").textContent = pageLabel(page);
}

// What had focus before a redraw, so keyboard users stay where they were.
let lastFocus = null;
// The page last drawn; null before the first drawing, which leaves the focus where it is.
let drawnPage = null;

export function focusHeading() {
  view.querySelector("h1")?.focus();
}

function focusKey(element) {
  if (!element || !view.contains(element)) return null;
  const { action, item, profile, select } = element.dataset;
  if (action) return `[data-action="${CSS.escape(action)}"]` + (item === undefined ? "" : `[data-item="${CSS.escape(item)}"]`);
  if (profile) return `[data-profile="${CSS.escape(profile)}"]`;
  if (select) return `[data-select="${CSS.escape(select)}"]`;
  if (element.name) return `[name="${CSS.escape(element.name)}"]`;
  if (element.tagName === "H1") return "h1";
  return null;
}

export function render() {
  const page = currentPage();
  drawNav(page);
  if (state.quit) return;
  if (!state.loaded) {
    put(view, state.loadError ? html`<p class="empty error-text">${state.loadError}</p>` : html`<p class="loading">프로필을 불러오는 중…</p>`);
    return;
  }
  const profile = activeProfile();
  if (!profile) {
    put(view, html`<p class="empty">프로필이 없어요.</p>`);
    return;
  }
  const focused = document.activeElement;
  const key = focusKey(focused) ?? (focused === document.body || !focused ? lastFocus?.key : null);
  const caret = focused && "selectionStart" in focused && view.contains(focused) ? [focused.selectionStart, focused.selectionEnd] : null;
  const entering = drawnPage !== null && drawnPage !== page;
  drawnPage = page;
  view.dataset.page = page;
  put(view, PAGE_MODULES[page].render(profile));
  if (state.busy) disableControls(view);
  if (entering) {
    focusHeading();
  } else if (key) {
    const again = view.querySelector(key);
    if (again && !again.disabled) {
      again.focus({ preventScroll: true });
      if (caret && "setSelectionRange" in again) {
        try {
          again.setSelectionRange(caret[0], caret[1]);
        } catch {
          // Not every input type keeps a caret.
        }
      }
    }
  }
  PAGE_MODULES[page].entered?.(profile);
}

view.addEventListener("focusin", (event) => {
  const key = focusKey(event.target);
  if (key) lastFocus = { key };
});

watch("page", render);
