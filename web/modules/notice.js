// The one line of news at the foot of the window: what an action did, or why it failed. Errors
// stay longer and are announced at once.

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

function hideNotice() {
  notice.hidden = true;
}

notice.addEventListener("click", hideNotice);
