// Saved servers: the form to add or edit one, and the list with play, the official launcher,
// copy, edit and delete (after a confirmation in the row itself).
import { registerAction, runAction } from "../actions.js";
import { requireAccount } from "../dialogs/account.js";
import { flag, html } from "../html.js";
import { showNotice } from "../notice.js";
import { pageHead, profileOptions } from "../parts.js";
import { changed, findProfile, jobActive, state } from "../store.js";

// Every refusal of the form begins with this sentence; what follows names the field at fault.
const FORM_REFUSAL = "서버 이름과 주소를 확인해 주세요. 예: play.example.com:25565 ";

// The field a refusal was about ({field, text}), shown under that field until the next try.
let fieldProblem = null;
// The server whose delete button was pressed once: its row asks before anything is removed.
let deleting = "";

function closeForm() {
  state.editServer = "";
  state.serverDraft = null;
  fieldProblem = null;
  deleting = "";
}

function pointAtField(error) {
  const message = String(error?.message ?? "");
  if (!message.startsWith(FORM_REFUSAL)) return;
  const text = message.slice(FORM_REFUSAL.length);
  fieldProblem = { field: text.startsWith("서버 이름") ? "name" : "address", text };
  changed("page");
  document.querySelector(`#view #server-form [name="${fieldProblem.field}"]`)?.focus();
}

registerAction("server-play", { before: requireAccount });
registerAction("server-save", { after: closeForm, failed: pointAtField });
registerAction("server-delete", { after: closeForm });
registerAction("server-delete-ask", {
  local(data) {
    deleting = data.item ?? "";
    changed("page");
    const button = deleting ? "server-delete" : "server-delete-ask";
    document.querySelector(`#view .item [data-action="${button}"][data-item="${CSS.escape(deleting || data.from || "")}"]`)?.focus();
  },
});
registerAction("server-official", {
  after: (reply, sent, message) => message + " 연결한 프로필을 실행한 뒤 서버 주소로 접속하세요.",
});
registerAction("server-edit", {
  local(data) {
    state.editServer = data.item ?? "";
    state.serverDraft = null;
    fieldProblem = null;
    changed("page");
    if (state.editServer) document.querySelector('#view #server-form [name="name"]')?.focus();
  },
});
registerAction("server-copy", { local: (data) => copyAddress(data.item ?? "") });

async function copyAddress(serverId) {
  const server = state.servers.find((s) => s.id === serverId);
  try {
    if (!server) throw new Error("no server");
    await navigator.clipboard.writeText(server.address);
    showNotice("서버 주소를 복사했어요.");
  } catch {
    showNotice("서버 주소를 복사하지 못했어요.", true);
  }
}

// The form's draft outlives redraws (a job's progress redraws the page while typing).
export function keepDraft(form) {
  state.serverDraft = {
    name: form.elements.name.value,
    address: form.elements.address.value,
    profile: form.elements.profile.value,
  };
}

export function submitServer(form) {
  const fields = form.elements;
  fieldProblem = null;
  runAction("server-save", {
    name: fields.name.value,
    address: fields.address.value,
    id: fields.profile.value,
    item: state.editServer,
  });
}

// The attributes that tie a field to the refusal about it, for the eye and for screen readers.
function problemOf(field) {
  return fieldProblem?.field === field ? html` aria-invalid="true" aria-describedby="server-field-error"` : "";
}

export function render(profile) {
  const editing = state.servers.find((s) => s.id === state.editServer) ?? null;
  const draft = state.serverDraft ?? {
    name: editing?.name ?? "",
    address: editing?.address ?? "",
    profile: editing?.profile ?? profile.id,
  };
  const off = jobActive();
  const rows = state.servers.map((s) => {
    const bound = findProfile(s.profile);
    const actions =
      s.id === deleting
        ? html`<span class="confirm-text">이 서버를 목록에서 지울까요?</span>
          <button type="button" class="button danger" data-action="server-delete" data-item="${s.id}" aria-label="${s.name} 삭제 확인">삭제 확인</button>
          <button type="button" class="button" data-action="server-delete-ask" data-item="" data-from="${s.id}" aria-label="${s.name} 삭제 취소">취소</button>`
        : html`<button type="button" class="button primary" data-action="server-play" data-item="${s.id}" aria-label="${s.name} 접속"${flag("disabled", off)}>▶ 접속</button>
          <button type="button" class="button" data-action="server-official" data-item="${s.id}" aria-label="${s.name} 공식 런처"${flag("disabled", off)}>공식 런처</button>
          <button type="button" class="button" data-action="server-copy" data-item="${s.id}" aria-label="${s.name} 주소 복사">주소 복사</button>
          <button type="button" class="button" data-action="server-edit" data-item="${s.id}" aria-label="${s.name} 편집">편집</button>
          <button type="button" class="button danger" data-action="server-delete-ask" data-item="${s.id}" aria-label="${s.name} 삭제">삭제</button>`;
    return html`<li class="item${s.id === state.editServer ? " editing" : ""}">
        <div class="item-main">
          <strong>${s.name}</strong>
          <span class="muted break">${s.address}</span>
          <span class="muted small">${bound ? bound.name : s.profile}</span>
        </div>
        <div class="item-actions">${actions}</div>
      </li>`;
  });
  return html`
    ${pageHead("서버")}
    <form id="server-form" class="panel server-form" autocomplete="off">
      <h2>${editing ? "서버 편집" : "새 서버"}</h2>
      <div class="form-grid">
        <label class="field"><span>서버 이름</span><input name="name" required maxlength="40" value="${draft.name}"${problemOf("name")}></label>
        <label class="field"><span>주소</span><input name="address" required maxlength="255" spellcheck="false" placeholder="play.example.com:25565" value="${draft.address}"${problemOf("address")}></label>
        <label class="field"><span>프로필</span><select name="profile">${profileOptions(draft.profile)}</select></label>
      </div>
      ${fieldProblem ? html`<p class="field-error" id="server-field-error">${fieldProblem.text}</p>` : ""}
      <div class="actions">
        <button type="submit" class="button primary">${editing ? "변경 저장" : "서버 추가"}</button>
        ${editing ? html`<button type="button" class="button" data-action="server-edit" data-item="" aria-label="서버 편집 취소">취소</button>` : ""}
      </div>
    </form>
    ${state.servers.length ? html`<ul class="list panel">${rows}</ul>` : html`<p class="empty">저장한 서버가 없어요.</p>`}`;
}
