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
registerAction("crash-mods-off", {
  // The analysis is run again so the list of changes shows what is switched off now.
  after(reply, sent) {
    delete state.crashReports[sent.id];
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

const CONFIDENCE = { high: "확실함", medium: "가능성 높음", low: "추측" };

function modLabel(mod) {
  const name = mod.name || mod.id;
  return mod.file ? `${name} (${mod.file})` : name;
}

function findingMarkup(finding) {
  const mods = Array.isArray(finding.mods) ? finding.mods : [];
  const evidence = Array.isArray(finding.evidence) ? finding.evidence : [];
  return html`<li class="item finding" data-kind="${finding.kind}">
    <div class="item-main">
      <strong>${finding.cause}</strong>
      <span>${finding.fix}</span>
      ${mods.length ? html`<span class="muted small finding-mods">관련 모드: ${mods.map(modLabel).join(", ")}</span>` : ""}
      ${finding.subject ? html`<span class="muted small">대상: ${finding.subject}</span>` : ""}
      <details class="evidence">
        <summary>로그 근거 ${evidence.length}줄 · ${CONFIDENCE[finding.confidence] ?? finding.confidence}</summary>
        <ol class="evidence-lines">${evidence.map(
          (line) => html`<li><span class="muted">${line.log} ${line.line}번째 줄</span> <code>${line.text}</code></li>`,
        )}</ol>
      </details>
    </div>
  </li>`;
}

const CHANGE_WORDS = {
  added: "추가됨",
  removed: "없어짐",
  updated: "업데이트됨",
  "switched-on": "켜짐",
  "switched-off": "꺼짐",
};
const OTHER_WORDS = { game: "Minecraft 버전", loader: "로더", java: "Java", memory: "메모리" };

function changeText(change) {
  const versions = change.from || change.to ? ` ${change.from || "?"} → ${change.to || "?"}` : "";
  return `${CHANGE_WORDS[change.change] ?? change.change}: ${modLabel(change)}${change.change === "updated" ? versions : ""}`;
}

function changesMarkup(profile, changes) {
  if (!changes) return "";
  const mods = Array.isArray(changes.mods) ? changes.mods : [];
  const other = Array.isArray(changes.other) ? changes.other : [];
  const canSwitchOff = profile.canCustomize && mods.some((change) => change.change === "added" || change.change === "updated");
  return html`<h2>지난번 정상 실행 이후 바뀐 점</h2>
    ${
      mods.length || other.length
        ? html`<ul class="list changes">${mods.map((change) => html`<li class="item change" data-change="${change.change}"><span>${changeText(change)}</span></li>`)}${other.map(
            (change) => html`<li class="item change" data-change="${change.what}"><span>${OTHER_WORDS[change.what] ?? change.what}: ${change.from} → ${change.to}</span></li>`,
          )}</ul>`
        : html`<p class="muted">바뀐 점이 없어요.</p>`
    }
    ${
      canSwitchOff
        ? html`<div class="toolbar"><button type="button" class="button" data-action="crash-mods-off">추가·업데이트된 모드 끄기</button></div>`
        : ""
    }`;
}

function reportMarkup(profile, report) {
  if (report === undefined || report === LOADING) return html`<p class="empty">저장된 분석 결과를 불러오는 중…</p>`;
  if (report instanceof ReadFailure) return html`<p class="empty error-text">${report.message}</p>`;
  if (!report) return html`<p class="empty">저장된 분석 결과가 없어요.</p>`;
  const mods = Array.isArray(report.mods) ? report.mods : [];
  const findings = Array.isArray(report.findings) ? report.findings : [];
  return html`<section class="panel report">
      ${findings.length ? html`<h2>발견한 문제</h2><ul class="list findings">${findings.map(findingMarkup)}</ul>` : ""}
      ${changesMarkup(profile, report.changes)}
      ${
        report.clean
          ? html`<h2>결과</h2><p class="clean">게임이 정상적으로 종료됐어요. 오류로 끝난 실행이 아니에요.</p>`
          : html`<h2>원인</h2>
      <p>${report.cause}</p>
      <h2>해결 방법</h2>
      <p>${report.suggestion}</p>`
      }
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
