// The dialog that creates a profile. The browser checks the fields first (name, a version of two
// or three numbers, RAM 2 to 24); the launcher's own refusal is shown inside the dialog.
import { registerAction } from "../actions.js";
import { html, put } from "../html.js";
import { loadProfiles, sendAction } from "../launcher.js";
import { showNotice } from "../notice.js";
import { drawKindChoices, drawMemoryHint } from "../parts.js";
import { activeProfile, changed, chooseProfile, state, watch } from "../store.js";

const newProfileDialog = document.getElementById("new-profile");
const newProfileForm = document.getElementById("new-profile-form");
const newProfileError = document.getElementById("new-profile-error");
const newProfileMemory = document.getElementById("new-profile-memory");

function drawMemory() {
  drawMemoryHint(newProfileMemory, newProfileForm.elements.ram.value, state.memory?.suggestedGB ?? 4);
}

registerAction("new", { local: () => openNewProfile() });

function fillReleaseList() {
  put(document.getElementById("release-list"), html`${state.releases.map((r) => html`<option value="${r.id}"></option>`)}`);
}

function openNewProfile() {
  const current = activeProfile();
  newProfileForm.reset();
  newProfileForm.elements.game.value = current?.game ?? "1.21.11";
  drawKindChoices(newProfileForm, current ? current.loader : "fabric");
  drawMemory();
  newProfileError.hidden = true;
  newProfileError.textContent = "";
  newProfileDialog.showModal();
  newProfileForm.elements.name.focus();
}

async function submitNewProfile(event) {
  event.preventDefault();
  if (!newProfileForm.reportValidity()) return;
  const fields = newProfileForm.elements;
  const submit = newProfileForm.querySelector('[type="submit"]');
  submit.disabled = true;
  newProfileError.hidden = true;
  try {
    const reply = await sendAction("create", {
      name: fields.name.value,
      game: fields.game.value.trim(),
      kind: fields.kind.value,
      ram: Number(fields.ram.value),
    });
    await loadProfiles();
    newProfileDialog.close();
    newProfileForm.reset();
    chooseProfile(reply.id);
    changed("page");
    showNotice(reply.message);
  } catch (error) {
    newProfileError.textContent = error.message;
    newProfileError.hidden = false;
  } finally {
    submit.disabled = false;
  }
}

watch("releases", fillReleaseList);
newProfileForm.elements.game.addEventListener("input", () => drawKindChoices(newProfileForm, newProfileForm.elements.kind.value));
newProfileForm.elements.ram.addEventListener("input", drawMemory);
newProfileForm.addEventListener("submit", submitNewProfile);
