// Pieces that several pages share: loader names, profile titles and selectors, page heads.
import { flag, html } from "./html.js";
import { activeId, activeProfile, findProfile, state } from "./store.js";

export const LOADER_LABELS = { vanilla: "바닐라", fabric: "Fabric", forge: "Forge" };
export const LOADER_ORDER = ["fabric", "forge", "vanilla"];

export const groupedNumber = new Intl.NumberFormat("ko-KR");
export const compactNumber = new Intl.NumberFormat("ko-KR", { notation: "compact", maximumFractionDigits: 1 });

// The launcher says which loader a profile runs (its client is a Fabric profile).
export function loaderLabel(profile) {
  return LOADER_LABELS[profile.loader] ?? profile.loader;
}

// "Ulvo 클라이언트 · 1.21.11 Fabric", without repeating what the name already says
// ("바닐라 · 1.21.11", "1.13.1 · 바닐라").
export function profileTitle(profile) {
  const facts = [profile.game, loaderLabel(profile)].filter((fact) => fact !== profile.name);
  return facts.length ? `${profile.name} · ${facts.join(" ")}` : profile.name;
}

// The profiles a selector offers: every profile but the quick ones, and the active quick one.
export function profileOptions(selected) {
  const list = state.profiles.filter((p) => !p.id.startsWith("quick-"));
  const current = activeProfile();
  if (current && current.id.startsWith("quick-") && !list.includes(current)) list.push(current);
  const chosen = findProfile(selected);
  if (chosen && !list.includes(chosen)) list.push(chosen);
  return list.map((p) => html`<option value="${p.id}"${flag("selected", p.id === selected)}>${profileTitle(p)}</option>`);
}

export function profileSelect(label) {
  return html`<label class="field inline"><span>${label}</span><select data-select="profile">${profileOptions(activeId())}</select></label>`;
}

// The heading takes the focus when the page is entered (tabindex -1: by script, not by Tab).
export function pageHead(title, tools = null) {
  return html`<div class="page-head"><h1 tabindex="-1">${title}</h1>${tools ? html`<div class="page-tools">${tools}</div>` : ""}</div>`;
}

export function disableControls(root) {
  for (const control of root.querySelectorAll("button, select")) control.disabled = true;
}
