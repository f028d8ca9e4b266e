// The Microsoft accounts: the button in the top bar and its dialog, which lists the signed-in
// players with their faces (switch, sign out, add another), a sign-in under way in the browser
// or with a device code, why the last one failed, or the form that starts one.
import { api } from "../api.js";
import { html, put } from "../html.js";
import { applyState, sendAction } from "../launcher.js";
import { showNotice } from "../notice.js";
import { registerAction } from "../actions.js";
import { accountName, changed, state, watch } from "../store.js";
import { showFace, showFaces } from "../skin-face.js";
import { closeQuick } from "./quick.js";
import { copyDeviceCode, deviceCodeView, failureExplanation, offersDeviceCode } from "./sign-in-help.js";

const accountDialog = document.getElementById("account");
const accountBody = document.getElementById("account-body");

registerAction("account-dialog", { local: () => openAccountDialog() });

function signedInAccounts() {
  return state.account?.accounts ?? [];
}

function letterOf(name) {
  return name ? name[0].toUpperCase() : "◇";
}

function drawAccountButton() {
  const name = accountName();
  document.getElementById("account-label").textContent = name || "Microsoft 로그인";
  const avatar = document.getElementById("account-avatar");
  const current = signedInAccounts().find((account) => account.current);
  const face = current?.skin ? `${current.id}:${current.skin}` : "";
  const letter = letterOf(name);
  // Drawn again only when the face or the letter changes, so the poll does not make it flicker.
  if (avatar.dataset.face === face && (face || avatar.textContent === letter)) return;
  avatar.textContent = letter;
  avatar.classList.remove("has-face");
  showFace(avatar, current?.id ?? "", current?.skin ?? 0);
}

// One signed-in player: face, name, and what can be done with the account.
function accountRow(account) {
  return html`
    <li class="account-row">
      <span class="avatar account-face" aria-hidden="true" data-face-id="${account.id}" data-face-stamp="${String(account.skin ?? 0)}">${letterOf(account.name)}</span>
      <span class="account-row-name">${account.name}</span>
      ${
        account.current
          ? html`<span class="account-current">사용 중</span>`
          : html`<button type="button" class="button" data-account-action="account-switch" data-account-item="${account.id}" aria-label="${account.name} 계정으로 바꾸기">바꾸기</button>`
      }
      <button type="button" class="button danger" data-account-action="account-logout" data-account-item="${account.id}" aria-label="${account.name} 로그아웃">로그아웃</button>
    </li>`;
}

function accountList(accounts) {
  return html`<ul class="account-list" aria-label="로그인한 계정">${accounts.map(accountRow)}</ul>`;
}

// A sign-in under way in the browser. Cancelling it signs nobody out, also while it adds a
// player beside another.
function waitingSection() {
  return html`
      <p>브라우저에서 Microsoft 로그인을 완료하면 Ulvo 클라이언트에 연결돼요.</p>
      <div class="dialog-actions">
        <button type="button" class="button" data-account-action="account-cancel">취소</button>
        <button type="button" class="button" data-device-login>코드로 로그인</button>
        <button type="button" class="button primary" data-account-action="account-open">브라우저 다시 열기 ↗</button>
      </div>`;
}

// The form that starts the first sign-in, or one while nobody is current.
function signInForm(account, typed) {
  return html`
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
      </form>`;
}

// Signed in: the players, then adding another through the same browser sign-in.
function signedInSection(account) {
  return html`
      <p>${account.name} 계정으로 플레이해요.</p>
      ${accountList(signedInAccounts())}
      ${failureExplanation(account)}
      <div class="dialog-actions">
        <button type="button" class="button" data-close>닫기</button>
        <button type="button" class="button primary" data-account-action="account-add">다른 계정 추가 ↗</button>
      </div>`;
}

function drawAccountDialog() {
  const account = state.account ?? {};
  // What the user typed survives a redraw by the status poll.
  const typed = accountBody.querySelector('[name="clientId"]')?.value ?? "";
  const others = signedInAccounts();
  // How a sign-in went wrong and the other ways to sign in belong with the sign-in sections
  // below: each is drawn by its own function, so the dialog stays a list of sections.
  let markup;
  if (account.device?.code) markup = deviceCodeView(account.device);
  else if (account.device) markup = waitingSection();
  else if (account.name) markup = signedInSection(account);
  else if (others.length > 0) markup = html`${accountList(others)}${signInForm(account, typed)}`;
  else markup = signInForm(account, typed);
  put(accountBody, markup);
  showFaces(accountBody);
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

// The dialog's own buttons (sign out, switch, add another, cancel a sign-in, open the browser
// again); item names the account a row's button is for.
export async function accountAction(name, item) {
  try {
    const reply = await sendAction(name, item ? { item } : {});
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
