// The quick dialog (Ctrl+K): pages, profiles and saved servers found by a few letters, run with
// Enter or a click, walked with the arrow keys.
import { handleAction } from "../actions.js";
import { html, put } from "../html.js";
import { go, PAGES } from "../navigation.js";
import { chooseProfile, state } from "../store.js";

const MAX_QUICK_ENTRIES = 12;

const quickDialog = document.getElementById("quick");
const quickQuery = document.getElementById("quick-query");
const quickList = document.getElementById("quick-list");

let quickShown = [];

function quickEntries() {
  const entries = PAGES.map(([name, label]) => ({ label, detail: "메뉴", run: () => go(name) }));
  for (const p of state.profiles) {
    entries.push({
      label: p.name,
      detail: p.game,
      run: () => {
        chooseProfile(p.id);
        go("home");
      },
    });
  }
  for (const s of state.servers) {
    entries.push({ label: s.name, detail: s.address, run: () => handleAction("server-play", { item: s.id }) });
  }
  return entries;
}

function drawQuick() {
  const query = quickQuery.value.trim().toLowerCase();
  quickShown = quickEntries()
    .filter((e) => `${e.label} ${e.detail}`.toLowerCase().includes(query))
    .slice(0, MAX_QUICK_ENTRIES);
  put(
    quickList,
    quickShown.length
      ? html`${quickShown.map(
          (e, index) => html`<li><button type="button" class="quick-entry" data-index="${index}"><span>${e.label}</span><small>${e.detail}</small></button></li>`,
        )}`
      : html`<li class="empty">검색 결과가 없어요.</li>`,
  );
}

// Another dialog open keeps this one away.
function otherDialogOpen() {
  return [...document.querySelectorAll("dialog[open]")].some((dialog) => dialog !== quickDialog);
}

// Not while an action is in flight: the dialog's entries start actions and open the sign-in.
export function openQuick() {
  if (state.busy || otherDialogOpen()) return;
  quickQuery.value = "";
  drawQuick();
  if (!quickDialog.open) quickDialog.showModal();
  quickQuery.focus();
}

export function closeQuick() {
  if (quickDialog.open) quickDialog.close();
}

export function runQuick(index) {
  const entry = quickShown[index];
  if (!entry) return;
  quickDialog.close();
  entry.run();
}

document.getElementById("quick-open").addEventListener("click", openQuick);
quickQuery.addEventListener("input", drawQuick);
quickQuery.addEventListener("keydown", (event) => {
  if (event.key === "Enter") {
    event.preventDefault();
    runQuick(0);
  } else if (event.key === "ArrowDown") {
    event.preventDefault();
    quickList.querySelector(".quick-entry")?.focus();
  }
});
quickList.addEventListener("keydown", (event) => {
  const entries = [...quickList.querySelectorAll(".quick-entry")];
  const at = entries.indexOf(document.activeElement);
  if (at < 0) return;
  if (event.key === "ArrowDown") {
    event.preventDefault();
    entries[Math.min(at + 1, entries.length - 1)].focus();
  } else if (event.key === "ArrowUp") {
    event.preventDefault();
    if (at === 0) quickQuery.focus();
    else entries[at - 1].focus();
  }
});
document.addEventListener("keydown", (event) => {
  // The physical K key, so the shortcut also works while a Korean input method is on.
  const isK = event.code === "KeyK" || event.key.toLowerCase() === "k";
  if ((event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && isK) {
    if (otherDialogOpen()) return;
    event.preventDefault();
    openQuick();
  }
});
