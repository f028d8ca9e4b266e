// The question before an action that cannot be taken back: the dialog says what will happen,
// and only its confirming button goes on. Escape, the backdrop's cancel and "취소" all say no.
const confirmDialog = document.getElementById("confirm");
const confirmTitle = document.getElementById("confirm-title");
const confirmText = document.getElementById("confirm-text");
const confirmYes = document.getElementById("confirm-yes");

// Resolves true once the player confirmed, false otherwise.
export function askToConfirm({ title, text, confirm }) {
  confirmTitle.textContent = title;
  confirmText.textContent = text;
  confirmYes.textContent = confirm;
  confirmDialog.returnValue = "";
  return new Promise((resolve) => {
    confirmDialog.addEventListener("close", () => resolve(confirmDialog.returnValue === "confirm"), { once: true });
    confirmDialog.showModal();
    // The safe answer has the focus, so a stray Enter changes nothing.
    confirmDialog.querySelector('[value="cancel"]').focus();
  });
}
