// The profile's resourcepacks folder on the mods page, for every profile kind: each pack with
// where it comes from and its version once checked against Modrinth, its newer release to update
// to, and the way back from an update. The player still switches packs on in the game.
import { registerAction } from "../actions.js";
import { html } from "../html.js";

// By profile: what the last check learnt of each pack, by file name.
const checked = {};

function forgetCheck(reply, sent) {
  delete checked[sent.id];
}

registerAction("pack-check", {
  pending: "리소스팩 업데이트를 확인하는 중…",
  cancellable: true,
  after(reply, sent) {
    checked[sent.id] = Object.fromEntries((Array.isArray(reply?.packs) ? reply.packs : []).map((pack) => [pack.file, pack]));
  },
});
registerAction("pack-update", { pending: "리소스팩을 업데이트하는 중…", cancellable: true, after: forgetCheck });
registerAction("pack-rollback", { after: forgetCheck });
registerAction("pack-remove", { after: forgetCheck });
registerAction("pack-restore", { after: forgetCheck });

function sourceOf(known) {
  if (!known) return "";
  return known.projectId ? html` · Modrinth${known.version ? html` ${known.version}` : ""}` : " · 로컬";
}

export function packsSection(profile) {
  const packs = profile.resourcePacks ?? [];
  const known = checked[profile.id] ?? {};
  const rows = packs.map((pack) => {
    const found = known[pack.file];
    return html`<li class="item">
      <div class="item-main">
        <strong>${pack.file}</strong>
        <span class="muted pack-note">${Math.max(1, Math.round(pack.size / 1024))} KiB${sourceOf(found)}${found?.update ? html` · <span class="update-step">새 버전 ${found.update}</span>` : ""}</span>
      </div>
      <div class="item-actions">
        ${found?.update ? html`<button type="button" class="button primary" data-action="pack-update" data-item="${pack.file}" aria-label="${pack.file} 업데이트">업데이트</button>` : ""}
        ${pack.rollback ? html`<button type="button" class="button" data-action="pack-rollback" data-item="${pack.file}" aria-label="${pack.file} 이전 버전으로 되돌리기">되돌리기</button>` : ""}
        <button type="button" class="button" data-action="pack-remove" data-item="${pack.file}" aria-label="${pack.file} 삭제">삭제</button>
      </div>
    </li>`;
  });
  // Removed packs wait in the profile's trash with its removed mods, for 30 days.
  const removed = (profile.modTrash ?? []).filter((entry) => entry.kind === "resourcePack");
  const removedList = removed.length
    ? html`<h3 id="packs-removed-title">지운 리소스팩</h3>
        <ul class="list" aria-labelledby="packs-removed-title">${removed.map(
          (entry) => html`<li class="item">
              <div class="item-main"><strong>${entry.name}</strong></div>
              <div class="item-actions">
                <button type="button" class="button" data-action="pack-restore" data-item="${entry.item}" aria-label="${entry.name} 리소스팩 되돌리기">되돌리기</button>
              </div>
            </li>`,
        )}</ul>`
    : "";
  return html`<section class="panel packs" aria-labelledby="packs-title">
    <h2 id="packs-title">리소스팩</h2>
    <div class="toolbar"><button type="button" class="button" data-action="pack-check">리소스팩 업데이트 확인</button></div>
    ${packs.length ? html`<ul class="list">${rows}</ul>` : html`<p class="empty">리소스팩이 없어요.</p>`}
    ${removedList}
  </section>`;
}
