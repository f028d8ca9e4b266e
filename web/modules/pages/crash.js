// Crash analysis: the stored report of the selected profile, a fresh analysis of its latest
// logs, and a search for the suspected mods.
import { registerAction } from "../actions.js";
import { flag, html } from "../html.js";
import { sendAction } from "../launcher.js";
import { currentPage, go } from "../navigation.js";
import { showNotice } from "../notice.js";
import { pageHead, profileSelect } from "../parts.js";
import { activeId, changed, jobUses, LOADING, ReadFailure, state } from "../store.js";
import { searchModrinth } from "./discover.js";

registerAction("crash-analyze", {
  // The reply is the report itself; the profiles are unchanged.
  reload: false,
  after(reply, sent) {
    state.crashReports[sent.id] = reply ?? null;
  },
});
registerAction("crash-search", {
  local(data) {
    state.marketType = "mod";
    searchModrinth(activeId(), "mod", data.item ?? "");
    go("discover");
  },
});

// The stored report is read once per profile. A read that failed stays failed, with its reason in
// place of the report, until the page is entered again: every action redraws the page twice, and
// each redraw asking again would pile up requests and error notices.
export function entered(profile, { arriving }) {
  const held = state.crashReports[profile.id];
  if (held === undefined || (arriving && held instanceof ReadFailure)) readReport(profile.id);
}

async function readReport(id) {
  state.crashReports[id] = LOADING;
  try {
    state.crashReports[id] = (await sendAction("crash-read", { id })) ?? null;
  } catch (error) {
    state.crashReports[id] = new ReadFailure(error.message);
    showNotice(error.message, true);
  }
  if (currentPage() === "crash" && activeId() === id && !state.busy) changed("page");
}

function reportMarkup(profile, report) {
  if (report === undefined || report === LOADING) return html`<p class="empty">저장된 분석 결과를 불러오는 중…</p>`;
  if (report instanceof ReadFailure) return html`<p class="empty error-text">${report.message}</p>`;
  if (!report) return html`<p class="empty">저장된 분석 결과가 없어요.</p>`;
  const mods = Array.isArray(report.mods) ? report.mods : [];
  return html`<section class="panel report">
      <h2>원인</h2>
      <p>${report.cause}</p>
      <h2>해결 방법</h2>
      <p>${report.suggestion}</p>
      ${
        mods.length
          ? html`<h2>의심되는 모드</h2>
      <ul class="list">${mods.map(
        (id) => html`<li class="item"><div class="item-main"><strong>${id}</strong></div>${
          profile.canCustomize
            ? html`<div class="item-actions"><button type="button" class="button" data-action="crash-search" data-item="${id}" aria-label="${id} 호환 모드 검색">호환 모드 검색</button></div>`
            : ""
        }</li>`,
      )}</ul>`
          : ""
      }
      <p class="muted small">분석한 로그: ${report.source}</p>
    </section>`;
}

export function render(profile) {
  return html`
    ${pageHead("크래시 분석")}
    ${profileSelect("프로필")}
    <div class="toolbar">
      <button type="button" class="button primary" data-action="crash-analyze"${flag("disabled", jobUses(profile.id))}>최근 로그 분석</button>
      <button type="button" class="button" data-action="folder">게임 폴더</button>
    </div>
    ${reportMarkup(profile, state.crashReports[profile.id])}`;
}
