// My mods: the Fabric profiles' mods folder, with updates, rollbacks, the on/off switch and the
// import of a JAR the user picks.
import { registerAction } from "../actions.js";
import { api } from "../api.js";
import { html } from "../html.js";
import { loadProfiles } from "../launcher.js";
import { showNotice } from "../notice.js";
import { pageHead, profileSelect } from "../parts.js";
import { activeId, changed, state } from "../store.js";
import { planPanel, rowUpdate, updateTools } from "./mod-updates.js";
import { packsSection } from "./resource-packs.js";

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
        <div class="item-main">
          <strong>${m.name}</strong>
          <span class="muted">${m.version}${update ? html` · 업데이트 ${update.version}` : ""}</span>
          <span class="muted mod-update-note">${everyUpdate.note}</span>
          ${everyUpdate.details}
        </div>
        <div class="item-actions">
          ${everyUpdate.buttons}
          ${update ? html`<button type="button" class="button primary" data-action="mod-update" data-item="${m.id}" aria-label="${m.name} 업데이트">업데이트</button>` : ""}
          ${m.rollback ? html`<button type="button" class="button" data-action="mod-rollback" data-item="${m.id}" aria-label="${m.name} 되돌리기">되돌리기</button>` : ""}
          <button type="button" class="toggle" data-action="mod-toggle" data-item="${m.file}" data-enabled="${!m.enabled}" aria-pressed="${!!m.enabled}" aria-label="${m.name} ${m.enabled ? "켜짐" : "꺼짐"}">${m.enabled ? "켜짐" : "꺼짐"}</button>
        </div>
      </li>`;
  });
  return html`${head}
    <div class="toolbar">
      <button type="button" class="button" data-action="mod-updates">업데이트 확인</button>
      ${updateTools(profile)}
      <button type="button" class="button" data-action="import">+ JAR 가져오기</button>
    </div>
    ${planPanel(profile)}
    ${mods.length ? html`<ul class="list panel">${rows}</ul>` : html`<p class="empty">설치한 모드가 없어요.</p>`}
    ${packsSection(profile)}`;
}
