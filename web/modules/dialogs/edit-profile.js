// The dialog that edits the selected profile in place: its name, version, loader and memory,
// checked by the browser as the new-profile dialog checks them and then by the launcher, whose
// refusal is shown inside the dialog, and the account it plays with. The game folder stays as
// it is.
import { registerAction } from "../actions.js";
import { loadProfiles, sendAction } from "../launcher.js";
import { showNotice } from "../notice.js";
import { drawKindChoices, drawMemoryHint } from "../parts.js";
import { html, put } from "../html.js";
import { activeProfile, changed, state } from "../store.js";

const editDialog = document.getElementById("edit-profile");
const editForm = document.getElementById("edit-profile-form");
const editError = document.getElementById("edit-profile-error");
const editMemory = document.getElementById("edit-profile-memory");

// The profile the dialog was opened for, whatever the selection becomes meanwhile.
let editing = null;

function drawMemory() {
  drawMemoryHint(editMemory, editForm.elements.ram.value, editing?.suggestedRam ?? state.memory?.suggestedGB ?? 4);
}

// Whoever is signed in now, or one of the signed-in players. An account the profile names that
// was signed out since stays chosen, so saving the other fields does not quietly unbind it.
function drawAccountChoices(chosen) {
  const accounts = state.account?.accounts ?? [];
  const gone = chosen && !accounts.some((account) => account.id === chosen);
  put(
    editForm.elements.account,
    html`<option value="">지금 로그인한 계정</option>
      ${accounts.map((account) => html`<option value="${account.id}">${account.name}</option>`)}
      ${gone ? html`<option value="${chosen}">로그아웃된 계정</option>` : ""}`,
  );
  editForm.elements.account.value = chosen ?? "";
}

function openEdit() {
  editing = activeProfile();
  if (!editing) return;
  const fields = editForm.elements;
  editForm.reset();
  fields.name.value = editing.name;
  fields.game.value = editing.game;
  drawKindChoices(editForm, editing.loader);
  fields.ram.value = String(editing.ram);
  drawAccountChoices(editing.account ?? "");
  drawMemory();
  editError.hidden = true;
  editError.textContent = "";
  editDialog.showModal();
  fields.name.focus();
}

async function submitEdit(event) {
  event.preventDefault();
  if (!editing || !editForm.reportValidity()) return;
  const fields = editForm.elements;
  const submit = editForm.querySelector('[type="submit"]');
  submit.disabled = true;
  editError.hidden = true;
  try {
    const reply = await sendAction("profile-edit", {
      id: editing.id,
      name: fields.name.value,
      game: fields.game.value.trim(),
      kind: fields.kind.value,
      ram: Number(fields.ram.value),
    });
    let notice = reply.message;
    // The account is the profile's own setting beside the others, saved by its own action.
    if (fields.account.value !== (editing.account ?? "")) {
      const bound = await sendAction("profile-account", { id: editing.id, item: fields.account.value });
      notice += " " + bound.message;
    }
    await loadProfiles();
    editDialog.close();
    changed("page");
    showNotice(notice);
  } catch (error) {
    editError.textContent = error.message;
    editError.hidden = false;
  } finally {
    submit.disabled = false;
  }
}

registerAction("profile-edit", { local: () => openEdit() });
editForm.elements.game.addEventListener("input", () => drawKindChoices(editForm, editForm.elements.kind.value));
editForm.elements.ram.addEventListener("input", drawMemory);
editForm.addEventListener("submit", submitEdit);
