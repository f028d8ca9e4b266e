// The dialog that edits the selected profile in place: its name, version, loader and memory,
// checked by the browser as the new-profile dialog checks them and then by the launcher, whose
// refusal is shown inside the dialog. The game folder stays as it is.
import { registerAction } from "../actions.js";
import { loadProfiles, sendAction } from "../launcher.js";
import { showNotice } from "../notice.js";
import { drawKindChoices, drawMemoryHint } from "../parts.js";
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

function openEdit() {
  editing = activeProfile();
  if (!editing) return;
  const fields = editForm.elements;
  editForm.reset();
  fields.name.value = editing.name;
  fields.game.value = editing.game;
  drawKindChoices(editForm, editing.loader);
  fields.ram.value = String(editing.ram);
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
    await loadProfiles();
    editDialog.close();
    changed("page");
    showNotice(reply.message);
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
