// Discover: Modrinth's mods and resource packs for the selected profile. A search is kept per
// profile and kind, so coming back shows the last one instead of searching again.
import { registerAction } from "../actions.js";
import { api } from "../api.js";
import { html, put } from "../html.js";
import { currentPage } from "../navigation.js";
import { compactNumber, disableControls, pageHead, profileSelect } from "../parts.js";
import { activeId, activeProfile, changed, state } from "../store.js";

function chooseType(type) {
  state.marketType = type;
  changed("page");
}

registerAction("market-mod", { local: () => chooseType("mod") });
registerAction("market-resourcepack", { local: () => chooseType("resourcepack") });
registerAction("mod-discover-install", {
  pending: "모드와 필수 의존성을 다운로드하는 중…",
  cancellable: true,
  before: (data) => ({ item: data.item ?? "", projectType: state.marketType }),
});

function searchKey(id, type) {
  return id + ":" + type;
}

export function render(profile) {
  const type = state.marketType;
  const tabs = html`<div class="tabs" role="tablist" aria-label="종류">
      <button type="button" role="tab" class="tab" data-action="market-mod" aria-selected="${type === "mod"}">모드</button>
      <button type="button" role="tab" class="tab" data-action="market-resourcepack" aria-selected="${type === "resourcepack"}">리소스팩</button>
    </div>`;
  const head = html`${pageHead("모드 둘러보기")}${profileSelect("설치 대상")}${tabs}`;
  if (type === "mod" && !profile.canCustomize) {
    return html`${head}<p class="empty">설치 대상을 Ulvo 클라이언트 또는 Fabric 프로필로 선택하세요.</p>`;
  }
  const stored = state.modrinthSearch[searchKey(profile.id, type)];
  const label = type === "mod" ? "모드 검색" : "리소스팩 검색";
  return html`${head}
    <form id="search-form" class="search" role="search">
      <input name="q" type="search" maxlength="80" autocomplete="off" placeholder="${label}" value="${stored?.query ?? ""}" aria-label="${label}">
      <button type="submit" class="button primary">검색</button>
    </form>
    <div id="results" class="results" aria-live="polite">${results(profile, type)}</div>`;
}

// Entering the page searches once with an empty query, where the kind suits the profile.
export function entered(profile) {
  if (state.marketType === "resourcepack" || profile.canCustomize) {
    if (!state.modrinthSearch[searchKey(profile.id, state.marketType)]) searchModrinth(profile.id, state.marketType, "");
  }
}

function results(profile, type) {
  const request = state.modrinthSearch[searchKey(profile.id, type)];
  if (!request || request.loading) return html`<p class="empty">호환되는 모드를 불러오는 중…</p>`;
  if (request.error) return html`<p class="empty error-text">${request.error}</p>`;
  if (!request.results.length) return html`<p class="empty">이 버전에 맞는 모드를 찾지 못했어요.</p>`;
  // A project is installed when its file, named after the project, is in the mods folder, switched
  // on or off (".disabled" added). Installing it again could not help: the launcher refuses a mod
  // that is there but off, so an installed one shows where it stands instead of a button.
  const installed = new Map();
  for (const mod of profile.mods ?? []) {
    const match = /^modrinth-([A-Za-z0-9]{8})\.jar(?:\.disabled)?$/.exec(mod.file ?? "");
    if (match) installed.set(match[1], installed.get(match[1]) || !!mod.enabled);
  }
  return html`<ul class="list panel">${request.results.map(
    (project) => html`<li class="item result">
        <div class="item-main">
          <strong>${project.title}</strong>
          <p class="description">${project.description}</p>
          <span class="muted">${project.author} · 다운로드 ${compactNumber.format(Number(project.downloads) || 0)}</span>
        </div>
        <div class="item-actions">${installControl(project, installed.get(project.project_id), type)}</div>
      </li>`,
  )}</ul>`;
}

// A mod in the folder reads whether it is on (true) or off (false); the rest can be installed.
function installControl(project, on, type) {
  if (type === "mod" && on === true) return html`<span class="badge">설치됨</span>`;
  if (type === "mod" && on === false) return html`<span class="badge off">설치됨 · 꺼짐</span>`;
  return html`<button type="button" class="button" data-action="mod-discover-install" data-item="${project.project_id}" aria-label="${project.title} 설치">설치</button>`;
}

export async function searchModrinth(profileId, type, query) {
  const key = searchKey(profileId, type);
  const request = { query, loading: true, results: [], error: "" };
  state.modrinthSearch[key] = request;
  if (activeId() === profileId) drawResults();
  try {
    const params = new URLSearchParams({ id: profileId, q: query, type });
    const reply = await api("/api/modrinth?" + params.toString());
    request.results = Array.isArray(reply) ? reply : [];
  } catch (error) {
    request.error = error.message;
  }
  request.loading = false;
  if (state.modrinthSearch[key] === request && activeId() === profileId) drawResults();
}

export function submitSearch(form) {
  const profile = activeProfile();
  if (profile) searchModrinth(profile.id, state.marketType, form.elements.q.value.trim());
}

// Redraws only the result list, so the search field keeps its focus and text.
function drawResults() {
  const list = document.getElementById("results");
  const profile = activeProfile();
  if (!list || !profile || currentPage() !== "discover") return;
  put(list, results(profile, state.marketType));
  if (state.busy) disableControls(list);
}
