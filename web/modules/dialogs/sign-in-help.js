// What the account dialog shows of a sign-in that needs the player: why the last one failed,
// with what to do and the page where to do it, and the device code to enter at Microsoft's
// address. The launcher's own message, with its numbers, stays underneath as the detail.
import { html } from "../html.js";
import { showNotice } from "../notice.js";

// Only the launcher's own https links are shown; anything else is not a page to send a player to.
function webLink(address) {
  return typeof address === "string" && address.startsWith("https://") ? address : "";
}

// The failure's explanation, or the bare error of a launcher that sends none.
export function failureExplanation(account) {
  const explained = account.explanation;
  if (!explained) return account.error ? html`<p class="form-error">${account.error}</p>` : "";
  const link = webLink(explained.link);
  return html`
    <section class="sign-in-trouble" aria-labelledby="sign-in-trouble-cause">
      <p class="sign-in-trouble-cause" id="sign-in-trouble-cause">${explained.cause}</p>
      <p>${explained.remedy}</p>
      ${link ? html`<p><a class="sign-in-trouble-link" href="${link}" target="_blank" rel="noopener noreferrer">${link} ↗</a></p>` : ""}
      ${explained.detail ? html`<p class="sign-in-trouble-detail">${explained.detail}</p>` : ""}
    </section>`;
}

// True when the explanation says the device code would get past the trouble.
export function offersDeviceCode(account) {
  return Boolean(account.explanation?.deviceCode);
}

// A device code sign-in that waits for the player: the code, where to enter it, a copy button.
export function deviceCodeView(device) {
  const address = webLink(device.address);
  return html`
    <div class="device-sign-in">
      <p>브라우저나 휴대폰에서 아래 주소를 열고 코드를 입력하세요. 입력하면 로그인이 저절로 끝나요.</p>
      ${address ? html`<p class="device-address"><a href="${address}" target="_blank" rel="noopener noreferrer">${address} ↗</a></p>` : ""}
      <div class="device-code-line">
        <code class="device-user-code" id="device-user-code">${device.code}</code>
        <button type="button" class="button" data-copy-device-code="${device.code}" aria-label="로그인 코드 복사">복사</button>
      </div>
    </div>
    <div class="dialog-actions">
      <button type="button" class="button" data-account-action="account-cancel">취소</button>
      <button type="button" class="button primary" data-account-action="account-open">주소 열기 ↗</button>
    </div>`;
}

export async function copyDeviceCode(code) {
  try {
    await navigator.clipboard.writeText(code);
    showNotice("로그인 코드를 복사했어요.");
  } catch {
    showNotice("로그인 코드를 복사하지 못했어요. 코드를 직접 입력해 주세요.", true);
  }
}
