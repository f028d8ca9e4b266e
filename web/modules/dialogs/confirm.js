// The one confirmation dialog: what is about to happen in the launcher's words, "취소", and the
// button that does it. Nothing is sent until that button is pressed.
const confirmDialog = document.getElementById("confirm");
const confirmTitle = document.getElementById("confirm-title");
const confirmText = document.getElementById("confirm-text");
const confirmYes = document.getElementById("confirm-yes");

let onYes = null;

// Asks before proceed runs; the focus starts on "취소", so Enter alone never destroys anything.
export function askFirst({ title, text, yes }, proceed) {
  confirmTitle.textContent = title;
  confirmText.textContent = text;
  confirmYes.textContent = yes;
  onYes = proceed;
  confirmDialog.showModal();
  confirmDialog.querySelector("[data-close]").focus();
}

confirmYes.addEventListener("click", () => {
  const proceed = onYes;
  onYes = null;
  confirmDialog.close();
  proceed?.();
});
confirmDialog.addEventListener("close", () => {
  onYes = null;
});
