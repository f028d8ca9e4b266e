// Pieces that several pages share: loader names, profile titles and selectors, page heads.
import { flag, html, put } from "./html.js";
import { activeId, activeProfile, findProfile, release, state } from "./store.js";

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

// The loader choices of a profile form for the version typed in it: the three loaders, those the
// version's release lacks disabled; a wanted one it lacks falls back to vanilla.
export function drawKindChoices(form, wanted) {
  const entry = release(form.elements.game.value.trim());
  const available = (loader) => !entry || entry.loaders.includes(loader);
  const chosen = available(wanted) ? wanted : "vanilla";
  put(
    form.elements.kind,
    html`${LOADER_ORDER.map(
      (loader) => html`<option value="${loader}"${flag("selected", loader === chosen)}${flag("disabled", !available(loader))}>${LOADER_LABELS[loader]}</option>`,
    )}`,
  );
}

// What the page says of a memory size on this machine: the machine's memory and the suggested
// size, and a warning (never a refusal) when the size leaves the machine too little. Nothing
// when the launcher could not read the machine's memory.
export function memoryAdvice(ram, suggested) {
  const memory = state.memory;
  if (!memory || !(memory.physicalMB > 0)) return { text: "", warning: false };
  const total = Math.round(memory.physicalMB / 1024);
  if (Number(ram) > memory.warnAboveGB) {
    return { text: `${ram} GB는 이 컴퓨터 메모리(약 ${total} GB)의 75%를 넘어요. 게임과 다른 프로그램이 느려질 수 있으니 ${suggested} GB 정도를 추천해요.`, warning: true };
  }
  return { text: `이 컴퓨터의 메모리는 약 ${total} GB예요. 추천: ${suggested} GB.`, warning: false };
}

// Draws memoryAdvice into a form's hint line.
export function drawMemoryHint(line, ram, suggested) {
  const advice = memoryAdvice(ram, suggested);
  line.textContent = advice.text;
  line.hidden = !advice.text;
  line.classList.toggle("warning", advice.warning);
}
