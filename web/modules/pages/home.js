// The home page: the selected profile, the quick version and loader choice, play, and the first
// saved servers.
import { registerAction } from "../actions.js";
import { api } from "../api.js";
import { requireAccount } from "../dialogs/account.js";
import { flag, html } from "../html.js";
import { showNotice } from "../notice.js";
import { LOADER_LABELS, LOADER_ORDER, loaderLabel, profileSelect } from "../parts.js";
import { activeProfile, changed, chooseProfile, jobActive, jobUses, release, state } from "../store.js";

registerAction("play", { pending: "게임 준비 중…", before: requireAccount });

// The launcher lets the browser keep nothing, so a picture drawn anew with every redraw of this
// page would be fetched anew each time. Each hero picture is one element instead, made while the
// page is still loading (when the browser still shares one fetch among all uses of an address,
// the sidebar's icon among them) and moved into every new drawing.
function heroPicture(className, src, size) {
  const picture = document.createElement("img");
  picture.className = className;
  picture.alt = "";
  if (size) picture.width = picture.height = size;
  picture.src = src;
  return picture;
}
const heroPictures = { art: heroPicture("hero-art", "/hero.webp"), icon: heroPicture("hero-icon", "/ulvo-icon.webp", 112) };

export function entered() {
  for (const slot of document.querySelectorAll("#view [data-picture]")) slot.replaceWith(heroPictures[slot.dataset.picture]);
}

function versionOptions(current) {
  const ids = state.releases.map((r) => r.id);
  if (!ids.includes(current)) ids.unshift(current);
  return ids.map((id) => html`<option value="${id}"${flag("selected", id === current)}>${id}</option>`);
}

function loaderOptions(version, current) {
  const entry = release(version);
  return LOADER_ORDER.map((loader) => {
    const missing = entry && !entry.loaders.includes(loader) && loader !== current;
    return html`<option value="${loader}"${flag("selected", loader === current)}${flag("disabled", missing)}>${LOADER_LABELS[loader]}</option>`;
  });
}

// Switches to the quick profile of a version and loader. A loader that the version does not
// have falls back to vanilla, and says so.
export async function chooseQuick(version, loader) {
  const current = activeProfile();
  if (!current) return;
  let wanted = loader;
  let fellBack = false;
  const entry = release(version);
  if (entry && !entry.loaders.includes(wanted)) {
    wanted = "vanilla";
    fellBack = true;
  }
  if (version === current.game && wanted === current.loader) {
    changed("page");
    return;
  }
  const id = wanted === "vanilla" ? "quick-" + version : "quick-" + wanted + "-" + version;
  state.selecting = true;
  changed("page");
  try {
    const found = await api("/api/profile?id=" + encodeURIComponent(id));
    state.quickProfiles[id] = found;
    if (found.id !== id) state.quickProfiles[found.id] ??= found;
    chooseProfile(found.id);
    if (fellBack) showNotice("선택한 버전에는 기존 로더가 없어 바닐라로 변경했어요.");
  } catch (error) {
    showNotice(error.message, true);
  }
  state.selecting = false;
  changed("page");
}

export function render(profile) {
  const features = profile.clientFeatures ?? "";
  const first = features === "full" ? "Ulvo 인게임 기능 포함" : features ? "Ulvo 기본 HUD 포함" : profile.name;
  const second = profile.direct ? "플레이 준비 완료" : "첫 플레이 때 필요한 파일 자동 다운로드";
  let playLabel = "▶ 플레이";
  if (jobUses(profile.id)) playLabel = state.job.phase === "running" ? "게임 실행 중" : "게임 준비 중";
  const playOff = jobActive() || state.selecting;
  const servers = state.servers.slice(0, 3);
  return html`
    <section class="hero">
      <span data-picture="art"></span>
      <div class="hero-text">
        <h1 tabindex="-1">Ulvo 클라이언트</h1>
        <p>Minecraft Java Edition <span class="slash">/</span> ${profile.game} · ${loaderLabel(profile)}</p>
      </div>
      <span data-picture="icon"></span>
    </section>
    <section class="panel playbar">
      <div class="playbar-info">
        <strong>${first}</strong>
        <span>${second}</span>
      </div>
      <div class="playbar-controls">
        <label class="field compact"><span>버전</span><select data-select="version"${flag("disabled", state.selecting)}>${versionOptions(profile.game)}</select></label>
        <label class="field compact"><span>로더</span><select data-select="loader"${flag("disabled", state.selecting)}>${loaderOptions(profile.game, profile.loader)}</select></label>
        <button type="button" class="button primary play" data-action="play"${flag("disabled", playOff)}>${playLabel}</button>
      </div>
    </section>
    <section class="panel row-panel">
      ${profileSelect("프로필")}
      <button type="button" class="button" data-action="new">+ 프로필 생성</button>
    </section>
    <nav class="shortcuts" aria-label="바로 가기">
      <a class="shortcut" href="#discover"><strong>모드 둘러보기</strong><span>Modrinth에서 모드와 리소스팩 찾기</span></a>
      <a class="shortcut" href="#profiles"><strong>설치 관리</strong><span>프로필별 게임 파일과 폴더</span></a>
      <a class="shortcut" href="#servers"><strong>저장한 서버</strong><span>서버 주소를 저장하고 바로 접속</span></a>
    </nav>
    ${
      servers.length
        ? html`<section class="panel">
      <h2>저장한 서버</h2>
      <ul class="list">${servers.map(
        (s) => html`<li class="item">
          <div class="item-main"><strong>${s.name}</strong><span class="muted break">${s.address}</span></div>
          <div class="item-actions"><button type="button" class="button" data-action="server-play" data-item="${s.id}" aria-label="${s.name} 접속"${flag("disabled", jobActive())}>접속</button></div>
        </li>`,
      )}</ul>
    </section>`
        : ""
    }`;
}
