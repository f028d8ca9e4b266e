// The job bar under the page: whose job, what it is doing, the download count, and the way on
// (cancel while it can be cancelled, the crash analysis after a crash).
import { registerAction } from "./actions.js";
import { html, put } from "./html.js";
import { go } from "./navigation.js";
import { disableControls, groupedNumber } from "./parts.js";
import { chooseProfile, findProfile, jobActive, state, watch } from "./store.js";

const jobBar = document.getElementById("job");

// A crash's analysis is read afresh for the profile that crashed.
registerAction("job-crash", {
  local() {
    const id = state.job?.profile ?? "";
    delete state.crashReports[id];
    chooseProfile(id);
    go("crash");
  },
});

function progressMarkup(job) {
  const done = Number(job.done) || 0;
  const total = Number(job.total) || 0;
  const percent = total > 0 ? Math.floor((100 * done) / total) : 0;
  return html`<div class="job-progress">
      <span class="job-count">${percent}% · ${groupedNumber.format(done)}/${groupedNumber.format(total)}</span>
      <progress max="${total > 0 ? total : 1}" value="${total > 0 ? Math.min(done, total) : 0}" aria-label="다운로드 진행률"></progress>
    </div>`;
}

function drawJob() {
  const job = state.job ?? {};
  if (!job.phase) {
    jobBar.hidden = true;
    jobBar.replaceChildren();
    document.body.classList.remove("has-job");
    return;
  }
  const owner = findProfile(job.profile);
  const buttons = [];
  if (job.phase === "crash") buttons.push(html`<button type="button" class="button" data-action="job-crash">크래시 분석</button>`);
  if (jobActive() && job.phase !== "running") buttons.push(html`<button type="button" class="button" data-action="cancel-download">취소</button>`);
  jobBar.dataset.phase = job.phase;
  put(
    jobBar,
    html`
    <div class="job-main">
      <div class="job-text"><strong>${owner ? owner.name : job.profile}</strong><span>${job.detail}</span></div>
      ${job.phase === "download" ? progressMarkup(job) : ""}
    </div>
    ${buttons.length ? html`<div class="job-actions">${buttons}</div>` : ""}`,
  );
  if (state.busy) disableControls(jobBar);
  jobBar.hidden = false;
  document.body.classList.add("has-job");
}

watch("job", drawJob);
