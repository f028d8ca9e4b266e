// My mods: the Fabric profiles' mods folder, with updates, rollbacks, the on/off switch, where
// each mod comes from and what it needs, removal to the profile's trash and back, and the import
// of a JAR the user picks.
import { registerAction, runAction } from "../actions.js";
import { api } from "../api.js";
import { askToConfirm } from "../dialogs/confirm.js";
import { html } from "../html.js";
import { loadProfiles } from "../launcher.js";
import { showNotice } from "../notice.js";
import { pageHead, profileSelect } from "../parts.js";
import { activeId, activeProfile, changed, state } from "../store.js";
import { planPanel, rowUpdate, updateTools } from "./mod-updates.js";
import { packsSection } from "./resource-packs.js";

const DAY = 24 * 60 * 60 * 1000;

const jarInput = document.getElementById("jar-file");

// The update list found for a profile, less the mod just updated or rolled back.
function dropUpdate(reply, sent) {
  state.updates[sent.id] = (state.updates[sent.id] ?? []).filter((u) => u.id !== sent.extra.item);
}

registerAction("mod-install", { pending: "모드를 다운로드하는 중…", cancellable: true });
registerAction("mod-updates", {
  pending: "호환되는 업데이트를 확인하는 중…",
  cancellable: true,
  after(reply, sent) {
    state.updates[sent.id] = Array.isArray(reply?.updates) ? reply.updates : [];
  },
});
registerAction("mod-update", { pending: "업데이트를 적용하는 중…", cancellable: true, after: dropUpdate });
registerAction("mod-rollback", { after: dropUpdate });
registerAction("import", { local: () => jarInput.click() });

function modRow(file) {
  return (activeProfile()?.mods ?? []).find((m) => m.file === file && !m.locked) ?? null;
}

function nameList(links) {
  return links.map((link) => link.name).join(", ");
}

// Switching on a mod whose requirements are off asks first whether to switch them on with it;
// the launcher follows what those need in turn.
registerAction("mod-toggle", {
  async local(data) {
    const enabled = data.enabled === "true";
    const mod = modRow(data.item);
    const off = enabled ? (mod?.requires ?? []).filter((link) => link.file && !link.enabled) : [];
    if (!off.length) {
      await runAction("mod-toggle", { item: data.item, enabled });
      return;
    }
    const confirmed = await askToConfirm({
      title: `${mod.name} 모드를 켤까요?`,
      text: `이 모드에 필요한 모드가 꺼져 있어요: ${nameList(off)}. 함께 켤까요?`,
      confirm: "함께 켜기",
    });
    if (confirmed) await runAction("mod-toggle", { item: data.item, enabled: true, withRequired: true });
  },
});

// A mod that switched-off mods need is removed only after a warning; one that enabled mods need
// is refused by the launcher, which names them. Afterwards the mods only it needed are offered.
registerAction("mod-remove-ask", {
  async local(data) {
    const mod = modRow(data.item);
    if (!mod) return;
    const needing = mod.requiredBy ?? [];
    if (needing.length && !needing.some((link) => link.enabled)) {
      const confirmed = await askToConfirm({
        title: `${mod.name} 모드를 삭제할까요?`,
        text: `이 모드가 필요한 모드: ${nameList(needing)}. 삭제하면 그 모드가 게임에서 동작하지 않아요. 지운 모드 목록에서 되돌릴 수 있어요.`,
        confirm: "삭제",
      });
      if (!confirmed) return;
    }
    const reply = await runAction("mod-remove", { item: mod.file });
    const orphans = Array.isArray(reply?.orphans) ? reply.orphans : [];
    if (!orphans.length) return;
    const also = await askToConfirm({
      title: "필요 없어진 모드도 삭제할까요?",
      text: `${mod.name} 모드만 필요로 하던 모드: ${nameList(orphans)}. 함께 삭제해도 지운 모드 목록에서 되돌릴 수 있어요.`,
      confirm: "함께 삭제",
    });
    if (also) await runAction("mod-remove", { items: orphans.map((link) => link.file) });
  },
});

// Where the mods come from is asked of Modrinth only on the player's word: the list shows what
// was learnt before, and a mod not looked up yet says so.
registerAction("mod-sources", { pending: "Modrinth에서 모드 출처를 확인하는 중…", cancellable: true });

function sourceLine(m) {
  if (m.source === "modrinth") {
    const title = m.projectTitle || m.projectId;
    const link = m.projectUrl ? html`<a href="${m.projectUrl}" target="_blank" rel="noopener noreferrer">${title}</a>` : title;
    return html`<span class="muted small mod-source">Modrinth · ${link}${m.sourceVersion ? ` · ${m.sourceVersion}` : ""}</span>`;
  }
  if (m.source === "local") return html`<span class="muted small mod-source">로컬</span>`;
  return html`<span class="muted small mod-source">출처 확인 전</span>`;
}

function linkName(link) {
  if (!link.file) return `${link.name} (없음)`;
  return link.enabled ? link.name : `${link.name} (꺼짐)`;
}

function linksLine(label, links) {
  if (!links?.length) return "";
  return html`<span class="small mod-links">${label}: ${links.map(linkName).join(", ")}</span>`;
}

function daysLeft(entry) {
  return Math.max(Math.ceil((Date.parse(entry.expires) - Date.now()) / DAY), 0);
}

function removedSection(profile) {
  const removed = (profile.modTrash ?? []).filter((entry) => entry.kind !== "resourcePack");
  if (!removed.length) return "";
  return html`<section class="panel mod-trash" aria-labelledby="mod-trash-title">
      <h2 id="mod-trash-title">지운 모드</h2>
      <p class="muted small">지운 모드는 30일 동안 여기 남아요.</p>
      <ul class="list">${removed.map(
        (entry) => html`<li class="item">
            <div class="item-main">
              <strong>${entry.name}</strong>
              <span class="muted small">${entry.version} · ${daysLeft(entry)}일 뒤 영구 삭제</span>
            </div>
            <div class="item-actions">
              <button type="button" class="button" data-action="mod-restore" data-item="${entry.item}" aria-label="${entry.name} 되돌리기">되돌리기</button>
            </div>
          </li>`,
      )}</ul>
    </section>`;
}

// Sends the chosen file as it is; the launcher reads the mod's own name from it.
async function importJar() {
  const file = jarInput.files?.[0];
  jarInput.value = "";
  if (!file || state.busy) return;
  if (!file.name.toLowerCase().endsWith(".jar")) {
    showNotice("Fabric 모드의 .jar 파일을 선택해 주세요.", true);
    return;
  }
  state.busy = true;
  changed("page");
  try {
    const reply = await api("/api/import?id=" + encodeURIComponent(activeId()), {
      method: "POST",
      headers: { "Content-Type": "application/octet-stream" },
      body: file,
    });
    await loadProfiles();
    if (reply?.message) showNotice(reply.message);
  } catch (error) {
    showNotice(error.message, true);
  }
  state.busy = false;
  changed("page");
}

jarInput.addEventListener("change", importJar);

export function render(profile) {
  const head = html`${pageHead("내 모드")}${profileSelect("프로필")}`;
  if (profile.kind === "forge") {
    return html`${head}
      <section class="panel note">
        <p>Forge 프로필의 모드는 게임 폴더 안의 mods 폴더에서 관리해요. 모드 JAR 파일을 그 폴더에 넣어 주세요.</p>
        <div class="actions"><button type="button" class="button" data-action="folder">게임 폴더</button></div>
      </section>
      ${packsSection(profile)}`;
  }
  if (!profile.canCustomize) return html`${head}<p class="empty">모드를 사용하려면 Fabric 프로필을 선택하세요.</p>${packsSection(profile)}`;
  const updates = state.updates[profile.id] ?? [];
  const mods = (profile.mods ?? []).filter((m) => !m.locked);
  const rows = mods.map((m) => {
    const update = updates.find((u) => u.id === m.id);
    const everyUpdate = rowUpdate(profile, m);
    return html`<li class="item">
        ${m.iconUrl ? html`<img class="mod-icon" src="${m.iconUrl}" alt="" width="32" height="32" loading="lazy">` : ""}
        <div class="item-main">
          <strong>${m.name}</strong>
          <span class="muted">${m.version}${update ? html` · 업데이트 ${update.version}` : ""}</span>
          ${sourceLine(m)}
          ${linksLine("필요한 모드", m.requires)}
          ${linksLine("이 모드가 필요한 모드", m.requiredBy)}
          <span class="muted mod-update-note">${everyUpdate.note}</span>
          ${everyUpdate.details}
        </div>
        <div class="item-actions">
          ${everyUpdate.buttons}
          ${update ? html`<button type="button" class="button primary" data-action="mod-update" data-item="${m.id}" aria-label="${m.name} 업데이트">업데이트</button>` : ""}
          ${m.rollback ? html`<button type="button" class="button" data-action="mod-rollback" data-item="${m.id}" aria-label="${m.name} 되돌리기">되돌리기</button>` : ""}
          <button type="button" class="toggle" data-action="mod-toggle" data-item="${m.file}" data-enabled="${!m.enabled}" aria-pressed="${!!m.enabled}" aria-label="${m.name} ${m.enabled ? "켜짐" : "꺼짐"}">${m.enabled ? "켜짐" : "꺼짐"}</button>
          <button type="button" class="button" data-action="mod-remove-ask" data-item="${m.file}" aria-label="${m.name} 삭제">삭제</button>
        </div>
      </li>`;
  });
  return html`${head}
    <div class="toolbar">
      <button type="button" class="button" data-action="mod-updates">업데이트 확인</button>
      <button type="button" class="button" data-action="mod-sources">출처 확인</button>
      ${updateTools(profile)}
      <button type="button" class="button" data-action="import">+ JAR 가져오기</button>
    </div>
    ${planPanel(profile)}
    ${mods.length ? html`<ul class="list panel">${rows}</ul>` : html`<p class="empty">설치한 모드가 없어요.</p>`}
    ${removedSection(profile)}
    ${packsSection(profile)}`;
}
