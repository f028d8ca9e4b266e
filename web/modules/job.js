// The job bar under the page: whose job, what it is doing, the download count with its bytes,
// speed and time left, and the way on (cancel while it can be cancelled, ending the running game,
// the crash analysis after a crash).
import { registerAction, runAction } from "./actions.js";
import { askToConfirm } from "./dialogs/confirm.js";
import { html, put } from "./html.js";
import { go } from "./navigation.js";
import { hideInfoNotice } from "./notice.js";
import { groupedNumber } from "./parts.js";
import { chooseProfile, findProfile, jobActive, state, watch } from "./store.js";
import { transferText } from "./transfer.js";

const jobBar = document.getElementById("job");
// What a screen reader hears of the job: each new phase with its detail (the end phases' detail
// is the result), never the download count of every poll.
const jobNews = document.getElementById("job-news");

// A crash's analysis is read afresh for the profile that crashed.
registerAction("job-crash", {
  local() {
    const id = state.job?.profile ?? "";
    delete state.crashReports[id];
    chooseProfile(id);
    go("crash");
  },
});

// Ending the game is asked first: whatever the game has not saved is lost.
registerAction("game-stop", {
  async local() {
    const owner = findProfile(state.job?.profile);
    const confirmed = await askToConfirm({
      title: "게임 종료",
      text: `${owner ? owner.name : (state.job?.profile ?? "")} 프로필의 게임을 강제로 종료할까요? 저장하지 않은 진행 상황은 사라질 수 있어요.`,
      confirm: "게임 종료",
    });
    if (confirmed) await runAction("game-stop");
  },
});

function progressMarkup(job) {
  const done = Number(job.done) || 0;
  const total = Number(job.total) || 0;
  const percent = total > 0 ? Math.floor((100 * done) / total) : 0;
  const bytes = transferText(job);
  return html`<div class="job-progress">
      <span class="job-count">${percent}% · ${groupedNumber.format(done)}/${groupedNumber.format(total)}</span>
      ${bytes ? html`<span class="job-bytes">${bytes}</span>` : ""}
      <progress max="${total > 0 ? total : 1}" value="${total > 0 ? Math.min(done, total) : 0}" aria-label="다운로드 진행률"></progress>
    </div>`;
}

// The bar's buttons are off exactly while an action is in flight, like every other control. The
// bar is drawn again only when the job changes, so this also runs whenever the page is drawn,
// which is how the end of an action shows.
function matchBusy() {
  for (const button of jobBar.querySelectorAll("button")) button.disabled = state.busy;
}

// The phase last announced; null until the first job is known, so opening the page does not
// read out how the last job ended.
let announcedPhase = null;
const FAILED_PHASES = new Set(["error", "crash"]);

function announce(job, ownerName) {
  const phase = job.phase ?? "";
  if (phase === announcedPhase) return;
  const first = announcedPhase === null;
  announcedPhase = phase;
  if (!first) jobNews.textContent = phase ? `${ownerName}: ${job.detail ?? ""}` : "";
  if (!first && FAILED_PHASES.has(phase)) hideInfoNotice();
}

function drawJob() {
  const job = state.job ?? {};
  const owner = findProfile(job.profile);
  const ownerName = owner ? owner.name : (job.profile ?? "");
  announce(job, ownerName);
  if (!job.phase) {
    jobBar.hidden = true;
    jobBar.replaceChildren();
    document.body.classList.remove("has-job");
    return;
  }
  // A button of the bar that has the focus keeps it across the redraw of every progress tick.
  const focused = jobBar.contains(document.activeElement) ? document.activeElement.dataset.action : "";
  const buttons = [];
  if (job.phase === "crash") {
    buttons.push(html`<button type="button" class="button" data-action="job-crash" aria-label="${ownerName} 크래시 분석">크래시 분석</button>`);
  }
  if (jobActive() && job.phase !== "running") {
    buttons.push(html`<button type="button" class="button" data-action="cancel-download" aria-label="${ownerName} 취소">취소</button>`);
  }
  if (jobActive() && job.phase === "running") {
    buttons.push(html`<button type="button" class="button danger" data-action="game-stop" aria-label="${ownerName} 게임 종료">게임 종료</button>`);
  }
  jobBar.dataset.phase = job.phase;
  put(
    jobBar,
    html`
    <div class="job-main">
      <div class="job-text"><strong>${ownerName}</strong><span>${job.detail}</span></div>
      ${job.phase === "download" ? progressMarkup(job) : ""}
    </div>
    ${buttons.length ? html`<div class="job-actions">${buttons}</div>` : ""}`,
  );
  matchBusy();
  if (focused) jobBar.querySelector(`[data-action="${CSS.escape(focused)}"]`)?.focus({ preventScroll: true });
  jobBar.hidden = false;
  document.body.classList.add("has-job");
}

// The notice keeps above the bar, however many lines the bar wraps to.
new ResizeObserver(() => {
  document.body.style.setProperty("--job-height", `${jobBar.hidden ? 0 : jobBar.getBoundingClientRect().height}px`);
}).observe(jobBar);

watch("job", drawJob);
watch("page", matchBusy);
