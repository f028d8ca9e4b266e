// The one line of news at the foot of the window: what an action did, or why it failed. Errors
// stay longer and are announced at once. While a download of an action is under way, the line
// says so and carries its cancel button, and stays until the action ends.
import { html, put } from "./html.js";

const NOTICE_TIME = 8500;
const ERROR_NOTICE_TIME = 14000;

const notice = document.getElementById("notice");
let noticeTimer = 0;

export function showNotice(text, isError = false) {
  notice.textContent = text;
  notice.dataset.kind = isError ? "error" : "info";
  notice.setAttribute("role", isError ? "alert" : "status");
  notice.hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => {
    notice.hidden = true;
  }, isError ? ERROR_NOTICE_TIME : NOTICE_TIME);
}

// What an action is downloading, with a button that asks the launcher to stop it; shown until
// the action's own notice replaces it.
export function showPendingDownload(text, cancel) {
  clearTimeout(noticeTimer);
  put(notice, html`<span>${text}</span> <button type="button" class="button notice-cancel" data-notice-cancel>취소</button>`);
  notice.dataset.kind = "info";
  notice.setAttribute("role", "status");
  notice.hidden = false;
  notice.querySelector("[data-notice-cancel]").addEventListener("click", (event) => {
    // The line itself hides on a click; the cancel must not take it away before the answer.
    event.stopPropagation();
    event.currentTarget.disabled = true;
    cancel();
  });
}

function hideNotice() {
  notice.hidden = true;
}

// An info line about something that has since failed must not stand beside its failure: a
// job's "started" notice goes when the job bar reports the job's refusal or crash.
export function hideInfoNotice() {
  if (notice.dataset.kind !== "info" || notice.querySelector("[data-notice-cancel]")) return;
  clearTimeout(noticeTimer);
  notice.hidden = true;
}

notice.addEventListener("click", hideNotice);
