// The install page: the stored profiles as cards, and the selected profile's files and folder.
import { registerAction } from "../actions.js";
import { flag, html } from "../html.js";
import { loaderLabel, pageHead, profileSelect } from "../parts.js";
import { jobActive, state } from "../store.js";

const KIND_ICONS = { client: "◆", fabric: "◒", forge: "⬡", vanilla: "▦" };

registerAction("install", { pending: "다운로드 준비 중…" });

// "플레이 시간 3시간 12분 · 마지막 플레이 2026-12-31"; nothing for a profile never played. The
// launcher writes the time with the player's own offset, so its date is already the local one.
// Each half keeps together on a narrow card.
function playTimeLine(profile) {
  const played = profile.playTime;
  if (!played) return "";
  const minutes = Math.floor((Number(played.seconds) || 0) / 60);
  const hours = Math.floor(minutes / 60);
  const length = hours > 0 ? `${hours}시간 ${minutes % 60}분` : `${minutes}분`;
  const day = typeof played.lastPlayed === "string" ? played.lastPlayed.slice(0, 10) : "";
  return html`<span class="card-meta card-played"><span>플레이 시간 ${length}</span>${day ? html` · <span>마지막 플레이 ${day}</span>` : ""}</span>`;
}

export function render(profile) {
  const cards = state.profiles
    .filter((p) => p.id !== "client" && !p.id.startsWith("quick-"))
    .map(
      (p) => html`<button type="button" class="card" data-profile="${p.id}" aria-pressed="${p.id === profile.id}">
        <span class="card-icon" aria-hidden="true">${KIND_ICONS[p.kind] ?? "▦"}</span>
        <span class="card-name">${p.name}</span>
        <span class="card-meta">${p.game} · ${loaderLabel(p)}</span>
        ${playTimeLine(p)}
      </button>`,
    );
  const installLabel = profile.direct ? "파일 확인" : "게임 다운로드";
  return html`
    ${pageHead("설치", html`<button type="button" class="button primary" data-action="new">+ 새 프로필</button>`)}
    ${profileSelect("선택한 프로필")}
    <div class="cards">${cards}</div>
    <section class="panel detail">
      <h2>${profile.name}</h2>
      <dl class="facts">
        <div><dt>버전</dt><dd>${profile.game} · ${loaderLabel(profile)}</dd></div>
        <div><dt>상태</dt><dd>${profile.direct ? "설치 완료" : "다운로드 전"}</dd></div>
        <div><dt>메모리</dt><dd>최대 ${profile.ram} GB RAM</dd></div>
      </dl>
      <div class="actions">
        <button type="button" class="button primary" data-action="install"${flag("disabled", jobActive())}>${installLabel}</button>
        <button type="button" class="button" data-action="folder">게임 폴더</button>
      </div>
      <p class="path">${profile.dir}</p>
    </section>`;
}
