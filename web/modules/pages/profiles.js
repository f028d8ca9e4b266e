// The install page: the stored profiles as cards, the selected profile's files and folder with
// edit, duplicate and delete, and the trash of deleted profiles.
import { registerAction, runAction } from "../actions.js";
import { askToConfirm } from "../dialogs/confirm.js";
import { flag, html } from "../html.js";
import { loaderLabel, memoryAdvice, pageHead, profileSelect } from "../parts.js";
import { activeProfile, chooseProfile, jobActive, jobUses, state } from "../store.js";

const KIND_ICONS = { client: "◆", fabric: "◒", forge: "⬡", vanilla: "▦" };
const DAY = 24 * 60 * 60 * 1000;

registerAction("install", { pending: "다운로드 준비 중…" });
// A game folder with many worlds takes a while to copy.
registerAction("profile-duplicate", { pending: "게임 폴더와 함께 복제하는 중…", after: (reply) => chooseProfile(reply.id) });
registerAction("profile-delete-ask", {
  async local() {
    const profile = activeProfile();
    if (!profile) return;
    const confirmed = await askToConfirm({
      title: `${profile.name} 프로필을 삭제할까요?`,
      text: "프로필이 목록에서 빠지고, 게임 폴더(월드, 설정, 모드, 리소스팩)는 휴지통으로 옮겨져요. 30일 동안 설치 화면의 휴지통에서 되돌릴 수 있고, 그 뒤에는 영구히 지워져요.",
      confirm: "삭제",
    });
    if (confirmed) await runAction("profile-delete", { id: profile.id });
  },
});
registerAction("profile-delete", { after: () => chooseProfile(state.profiles[0]?.id ?? "client") });
registerAction("trash-restore", { after: (reply) => chooseProfile(reply.id) });
registerAction("trash-empty-ask", {
  async local() {
    const confirmed = await askToConfirm({
      title: "휴지통을 비울까요?",
      text: `휴지통의 프로필 ${state.trash.length}개와 게임 폴더가 영구히 지워져요. 되돌릴 수 없어요.`,
      confirm: "비우기",
    });
    if (confirmed) await runAction("trash-empty");
  },
});

function daysLeft(entry) {
  const left = Math.ceil((Date.parse(entry.expires) - Date.now()) / DAY);
  return Math.max(left, 0);
}

function trashSection() {
  const rows = state.trash.map((entry) => {
    const p = entry.profile;
    return html`<li class="item">
        <div class="item-main">
          <strong>${p.name}</strong>
          <span class="muted small">${p.game} · ${loaderLabel({ loader: p.kind === "client" ? "fabric" : p.kind })} · ${daysLeft(entry)}일 뒤 영구 삭제</span>
        </div>
        <div class="item-actions">
          <button type="button" class="button" data-action="trash-restore" data-item="${entry.item}" aria-label="${p.name} 되돌리기">되돌리기</button>
        </div>
      </li>`;
  });
  return html`<section class="panel trash" aria-labelledby="trash-title">
      <div class="section-head">
        <h2 id="trash-title">휴지통</h2>
        ${state.trash.length ? html`<button type="button" class="button danger" data-action="trash-empty-ask">휴지통 비우기</button>` : ""}
      </div>
      <p class="muted small">삭제한 프로필은 게임 폴더와 함께 30일 동안 여기 남아요.</p>
      ${state.trash.length ? html`<ul class="list">${rows}</ul>` : html`<p class="empty">휴지통이 비어 있어요.</p>`}
    </section>`;
}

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
  const own = profile.id.startsWith("custom-");
  // A profile whose game runs is neither changed nor copied nor removed under it.
  const busy = jobUses(profile.id);
  const advice = memoryAdvice(profile.ram, profile.suggestedRam ?? 4);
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
      ${advice.text ? html`<p class="memory-hint${advice.warning ? " warning" : ""}">${advice.text}</p>` : ""}
      <div class="actions">
        <button type="button" class="button primary" data-action="install"${flag("disabled", jobActive())}>${installLabel}</button>
        <button type="button" class="button" data-action="folder">게임 폴더</button>
        ${own ? html`<button type="button" class="button" data-action="profile-edit"${flag("disabled", busy)}>편집</button>` : ""}
        <button type="button" class="button" data-action="profile-duplicate"${flag("disabled", busy)}>복제</button>
        ${own ? html`<button type="button" class="button danger" data-action="profile-delete-ask"${flag("disabled", busy)}>삭제</button>` : ""}
      </div>
      <p class="path">${profile.dir}</p>
    </section>
    ${trashSection()}`;
}
