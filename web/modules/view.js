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
import * as logs from "./pages/logs.js";
import * as mods from "./pages/mods.js";
import * as profiles from "./pages/profiles.js";
import * as servers from "./pages/servers.js";
import * as settings from "./pages/settings.js";

// Each page draws itself with render(profile); entered(profile, {arriving}), where a page has it,
// starts the reads the page needs after it is drawn. arriving is true on the first drawing of a
// visit and false on the redraws that follow while the page stays.
const PAGE_MODULES = { home, profiles, mods, discover, servers, logs, crash, settings };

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

// The top bar's tools open dialogs that send requests of their own (the sign-in, a server's
// join), so while an action is in flight they are off like every control of the view.
function matchTools() {
  for (const tool of document.querySelectorAll(".topbar-tools button")) tool.disabled = state.busy;
}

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
  matchTools();
  if (state.quit) return;
  // data-page names the page the view shows, set only once its drawing is in place, so whoever
  // waits for a page (the browser tests) cannot mistake the page before for it.
  if (!state.loaded) {
    delete view.dataset.page;
    put(view, state.loadError ? html`<p class="empty error-text">${state.loadError}</p>` : html`<p class="loading">프로필을 불러오는 중…</p>`);
    return;
  }
  const profile = activeProfile();
  if (!profile) {
    delete view.dataset.page;
    put(view, html`<p class="empty">프로필이 없어요.</p>`);
    return;
  }
  const focused = document.activeElement;
  const key = focusKey(focused) ?? (focused === document.body || !focused ? lastFocus?.key : null);
  const caret = focused && "selectionStart" in focused && view.contains(focused) ? [focused.selectionStart, focused.selectionEnd] : null;
  const arriving = drawnPage !== page;
  const entering = arriving && drawnPage !== null;
  drawnPage = page;
  put(view, PAGE_MODULES[page].render(profile));
  if (state.busy) disableControls(view);
  view.dataset.page = page;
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
  PAGE_MODULES[page].entered?.(profile, { arriving });
}

view.addEventListener("focusin", (event) => {
  const key = focusKey(event.target);
  if (key) lastFocus = { key };
});

watch("page", render);
