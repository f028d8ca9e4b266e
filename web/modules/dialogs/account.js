// The Microsoft account: the button in the top bar and its dialog, which shows the signed-in
// name, a sign-in under way in the browser or with a device code, or the form that starts one.
import { api } from "../api.js";
import { html, put } from "../html.js";
import { applyState, sendAction } from "../launcher.js";
import { showNotice } from "../notice.js";
import { registerAction } from "../actions.js";
import { accountName, changed, state, watch } from "../store.js";
import { closeQuick } from "./quick.js";
import { copyDeviceCode, deviceCodeView, failureExplanation, offersDeviceCode } from "./sign-in-help.js";

const accountDialog = document.getElementById("account");
const accountBody = document.getElementById("account-body");

registerAction("account-dialog", { local: () => openAccountDialog() });

function drawAccountButton() {
  const name = accountName();
  document.getElementById("account-label").textContent = name || "Microsoft 로그인";
  document.getElementById("account-avatar").textContent = name ? name[0].toUpperCase() : "◇";
}

function drawAccountDialog() {
  const account = state.account ?? {};
  // What the user typed survives a redraw by the status poll.
  const typed = accountBody.querySelector('[name="clientId"]')?.value ?? "";
  if (account.name) {
    put(
      accountBody,
      html`
      <p>${account.name} 계정에 연결했어요.</p>
      ${failureExplanation(account)}
      <div class="dialog-actions">
        <button type="button" class="button" data-close>닫기</button>
        <button type="button" class="button danger" data-account-action="account-logout">로그아웃</button>
      </div>`,
    );
  } else if (account.device?.code) {
    put(accountBody, deviceCodeView(account.device));
  } else if (account.device) {
    put(
      accountBody,
      html`
      <p>브라우저에서 Microsoft 로그인을 완료하면 Ulvo 클라이언트에 연결돼요.</p>
      <div class="dialog-actions">
        <button type="button" class="button" data-account-action="account-logout">취소</button>
        <button type="button" class="button" data-device-login>코드로 로그인</button>
        <button type="button" class="button primary" data-account-action="account-open">브라우저 다시 열기 ↗</button>
      </div>`,
    );
  } else {
    put(
      accountBody,
      html`
      <form id="account-form" class="account-form">
        <p>Minecraft: Java Edition을 보유한 Microsoft 계정으로 로그인하세요.</p>
        ${
          account.clientId
            ? ""
            : html`<details class="developer">
          <summary>개발자 로그인 설정</summary>
          <label class="field"><span>승인된 Ulvo 앱 ID</span><input name="clientId" maxlength="36" autocomplete="off" spellcheck="false" value="${typed}"></label>
        </details>`
        }
        ${failureExplanation(account)}
        <p class="form-error" id="account-error" role="alert" hidden></p>
        <div class="dialog-actions">
          <button type="button" class="button" data-close>닫기</button>
          ${
            // When the browser's answer could not come back, the code is the way that works.
            offersDeviceCode(account)
              ? html`<button type="submit" class="button">Microsoft로 계속 ↗</button>
          <button type="button" class="button primary" data-device-login>코드로 로그인</button>`
              : html`<button type="button" class="button" data-device-login>코드로 로그인</button>
          <button type="submit" class="button primary">Microsoft로 계속 ↗</button>`
          }
        </div>
      </form>`,
    );
  }
}

export function openAccountDialog() {
  closeQuick();
  drawAccountDialog();
  if (!accountDialog.open) accountDialog.showModal();
  accountBody.querySelector("button.primary, button.danger, button")?.focus();
}

// True with an account; without one it opens this dialog instead, for actions that need it.
export function requireAccount() {
  if (accountName()) return true;
  openAccountDialog();
  return false;
}

async function submitAccount(event) {
  event.preventDefault();
  await beginSignIn("account-login", event.target.querySelector('[type="submit"]'));
}

// Starts a sign-in, in the browser or with a device code, with the application ID typed in the
// developer settings when there are any.
async function beginSignIn(actionName, button) {
  const form = accountBody.querySelector("#account-form");
  const errorLine = accountBody.querySelector("#account-error");
  button.disabled = true;
  try {
    const reply = await sendAction(actionName, { clientId: (form?.elements.clientId?.value ?? "").trim() });
    applyState(await api("/api/status"));
    drawAccountDialog();
    // The reply says whether the browser opened, and what the launcher had to repair first.
    if (reply?.message) showNotice(reply.message);
  } catch (error) {
    if (errorLine) {
      errorLine.textContent = error.message;
      errorLine.hidden = false;
    } else {
      showNotice(error.message, true);
    }
  } finally {
    button.disabled = false;
  }
}

// The dialog's own buttons (sign out, cancel a sign-in, open the browser again).
export async function accountAction(name) {
  try {
    const reply = await sendAction(name);
    applyState(await api("/api/status"));
    drawAccountDialog();
    changed("page");
    if (reply?.message) showNotice(reply.message);
  } catch (error) {
    showNotice(error.message, true);
  }
}

watch("account", () => {
  drawAccountButton();
  if (accountDialog.open) drawAccountDialog();
});
accountBody.addEventListener("submit", submitAccount);
accountBody.addEventListener("click", (event) => {
  const deviceButton = event.target.closest("[data-device-login]");
  if (deviceButton) beginSignIn("account-device", deviceButton);
  const copyButton = event.target.closest("[data-copy-device-code]");
  if (copyButton) copyDeviceCode(copyButton.dataset.copyDeviceCode);
});
