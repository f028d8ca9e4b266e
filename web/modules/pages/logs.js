// The game's log for the selected profile: the launch log as the game writes it, the run before
// and the game's own older logs. The launcher serves a log in capped ranges of rows, already
// redacted; this page keeps the rows in memory and draws only the lines in view, so a log of
// hundreds of thousands of lines scrolls like a short one.
//
// The viewer is one element made once and put back into the page after every redraw, so its
// scroll position, search and filter survive the redraws that the job's phases cause.
import { api } from "../api.js";
import { flag, html, put } from "../html.js";
import { currentPage } from "../navigation.js";
import { showNotice } from "../notice.js";
import { pageHead, profileSelect } from "../parts.js";
import { activeId, jobUses, state } from "../store.js";

// Every line is drawn at this height, so a line's place is its index times the height.
const LINE_HEIGHT = 20;
// Lines drawn above and below the visible ones, so a scroll shows drawn lines at once.
const OVERSCAN = 40;
// How often the end of the log is asked for: often while the game writes it, seldom otherwise.
const GROWING_POLL = 1000;
const QUIET_POLL = 2500;

const LEVELS = [
  ["error", "오류"],
  ["warn", "경고"],
  ["info", "정보"],
  ["debug", "디버그"],
];
const LEVEL_OF = { ERROR: "error", FATAL: "error", SEVERE: "error", WARN: "warn", WARNING: "warn", DEBUG: "debug", TRACE: "debug" };

const LAUNCH_LOG = "kestro-launch.log";

const LOG_LABELS = {
  "kestro-launch.log": "이번 실행",
  "kestro-launch.previous.log": "이전 실행",
  "logs/latest.log": "게임 로그",
};

export const COPIED = "로그를 복사했어요.";
const NOTHING_SELECTED = "복사할 부분을 먼저 선택해 주세요.";

// What the viewer shows now. lines holds every line of the log in order; shown the indexes of
// the lines the level filter lets through; matches the indexes into shown of the search hits.
const viewer = {
  root: null,
  profile: "",
  name: "",
  logs: [],
  next: 0,
  more: false,
  growing: false,
  loading: false,
  paused: false,
  follow: true,
  scrollTop: 0,
  lines: [],
  shown: [],
  matches: [],
  current: -1,
  query: "",
  levels: new Set(LEVELS.map(([level]) => level)),
  timer: 0,
  generation: 0,
  drawQueued: false,
  focused: null,
  // Whether the profile's game ran at the last drawing.
  running: false,
};

function levelOf(row) {
  return LEVEL_OF[row.level] ?? "info";
}

// A row's first line as log4j's plain layout writes it, so a copy reads like the log file.
function headOf(row) {
  if (!row.level) return "";
  return (row.time ? `[${row.time}] ` : "") + `[${row.thread ?? ""}/${row.level}]: `;
}

function linesOf(row) {
  const level = levelOf(row);
  return String(row.text ?? "")
    .split("\n")
    .map((text, index) => ({ level, text: index === 0 ? headOf(row) + text : text }));
}

function element(selector) {
  return viewer.root.querySelector(selector);
}

function makeViewer() {
  const root = document.createElement("div");
  root.className = "log-viewer";
  put(
    root,
    html`<div class="log-tools">
        <label class="field inline"><span>로그 파일</span><select class="log-file"></select></label>
        <div class="log-levels" role="group" aria-label="수준">
          ${LEVELS.map(([level, label]) => html`<button type="button" class="toggle log-level" data-level="${level}" aria-pressed="true">${label}</button>`)}
        </div>
      </div>
      <div class="log-tools">
        <input class="log-search" type="search" placeholder="로그에서 찾기" aria-label="로그 검색" autocomplete="off" spellcheck="false">
        <button type="button" class="button log-previous">이전 결과</button>
        <button type="button" class="button log-next">다음 결과</button>
        <span class="log-count muted small" aria-live="polite"></span>
        <button type="button" class="button log-pause" aria-pressed="false">일시정지</button>
        <button type="button" class="button log-copy-all">전체 복사</button>
        <button type="button" class="button log-copy-selection">선택 복사</button>
      </div>
      <div class="log-scroll" tabindex="0" role="region" aria-label="로그 내용">
        <div class="log-canvas"><div class="log-rows"></div></div>
      </div>
      <p class="log-status muted small"></p>`,
  );
  viewer.root = root;
  const scroller = element(".log-scroll");
  scroller.addEventListener("scroll", () => {
    // Reading back at the end follows the end again; scrolling up stops following.
    viewer.follow = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - LINE_HEIGHT;
    viewer.scrollTop = scroller.scrollTop;
    drawLines();
  });
  element(".log-file").addEventListener("change", (event) => choose(viewer.profile, event.target.value));
  for (const button of root.querySelectorAll(".log-level")) {
    button.addEventListener("click", () => {
      const level = button.dataset.level;
      if (viewer.levels.has(level)) viewer.levels.delete(level);
      else viewer.levels.add(level);
      button.setAttribute("aria-pressed", String(viewer.levels.has(level)));
      refilter();
    });
  }
  const search = element(".log-search");
  search.addEventListener("input", () => {
    viewer.query = search.value;
    research();
    if (viewer.matches.length) jump(0);
    else drawAll();
  });
  search.addEventListener("keydown", (event) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    step(event.shiftKey ? -1 : 1);
  });
  element(".log-next").addEventListener("click", () => step(1));
  element(".log-previous").addEventListener("click", () => step(-1));
  element(".log-pause").addEventListener("click", () => {
    viewer.paused = !viewer.paused;
    const button = element(".log-pause");
    button.setAttribute("aria-pressed", String(viewer.paused));
    button.textContent = viewer.paused ? "이어 보기" : "일시정지";
    if (!viewer.paused) schedule(0);
    drawStatus();
  });
  element(".log-copy-all").addEventListener("click", copyAll);
  element(".log-copy-selection").addEventListener("click", copySelection);
  // What had the focus inside the viewer, so it gets it back after the page is drawn again.
  root.addEventListener("focusin", (event) => {
    viewer.focused = event.target;
  });
  return root;
}

function shows(line) {
  return viewer.levels.has(line.level);
}

function refilter() {
  viewer.shown = [];
  viewer.lines.forEach((line, index) => {
    if (shows(line)) viewer.shown.push(index);
  });
  research();
  drawAll();
}

function research() {
  const query = viewer.query.toLowerCase();
  viewer.matches = [];
  if (query) {
    viewer.shown.forEach((index, at) => {
      if (viewer.lines[index].text.toLowerCase().includes(query)) viewer.matches.push(at);
    });
  }
  viewer.current = viewer.matches.length ? Math.min(Math.max(viewer.current, 0), viewer.matches.length - 1) : -1;
}

function step(direction) {
  if (!viewer.matches.length) return;
  jump((viewer.current + direction + viewer.matches.length) % viewer.matches.length);
}

// Brings a search hit into view; the view stops following the end to keep it there.
function jump(match) {
  viewer.current = match;
  const scroller = element(".log-scroll");
  const top = viewer.matches[match] * LINE_HEIGHT;
  viewer.follow = false;
  if (top < scroller.scrollTop || top + LINE_HEIGHT > scroller.scrollTop + scroller.clientHeight) {
    scroller.scrollTop = Math.max(0, top - Math.floor(scroller.clientHeight / 2));
  }
  drawAll();
}

function append(rows) {
  for (const row of rows) {
    const lines = linesOf(row);
    // A row whose head was in the range before continues the last line's row.
    if (row.continued && viewer.lines.length) {
      const level = viewer.lines[viewer.lines.length - 1].level;
      for (const line of lines) line.level = level;
    }
    for (const line of lines) {
      viewer.lines.push(line);
      if (shows(line)) {
        viewer.shown.push(viewer.lines.length - 1);
        if (viewer.query && line.text.toLowerCase().includes(viewer.query.toLowerCase())) viewer.matches.push(viewer.shown.length - 1);
      }
    }
  }
  if (viewer.current < 0 && viewer.matches.length) viewer.current = 0;
}

function marked(text, lineIsCurrent) {
  const query = viewer.query;
  if (!query) return text;
  const lower = text.toLowerCase();
  const needle = query.toLowerCase();
  const parts = [];
  let at = 0;
  for (let found = lower.indexOf(needle); found >= 0; found = lower.indexOf(needle, at)) {
    parts.push(text.slice(at, found), html`<mark class="${lineIsCurrent ? "current" : ""}">${text.slice(found, found + query.length)}</mark>`);
    at = found + query.length;
  }
  parts.push(text.slice(at));
  return parts;
}

// Draws only the lines in view and a margin around them; the canvas is as tall as all of them.
function drawLines() {
  if (!viewer.root) return;
  const scroller = element(".log-scroll");
  const canvas = element(".log-canvas");
  const rows = element(".log-rows");
  canvas.style.height = `${viewer.shown.length * LINE_HEIGHT}px`;
  const first = Math.max(0, Math.floor(scroller.scrollTop / LINE_HEIGHT) - OVERSCAN);
  const last = Math.min(viewer.shown.length, Math.ceil((scroller.scrollTop + scroller.clientHeight) / LINE_HEIGHT) + OVERSCAN);
  const currentLine = viewer.current >= 0 ? viewer.matches[viewer.current] : -1;
  const drawn = [];
  for (let at = first; at < last; at++) {
    const line = viewer.lines[viewer.shown[at]];
    drawn.push(html`<div class="log-line level-${line.level}${at === currentLine ? " current-match" : ""}">${marked(line.text, at === currentLine)}</div>`);
  }
  rows.style.transform = `translateY(${first * LINE_HEIGHT}px)`;
  put(rows, html`${drawn}`);
}

function drawStatus() {
  if (!viewer.root) return;
  const count = element(".log-count");
  count.textContent = viewer.query ? (viewer.matches.length ? `${viewer.current + 1} / ${viewer.matches.length}` : "결과 없음") : "";
  const status = [];
  if (!viewer.name) status.push("이 프로필에는 아직 로그가 없어요.");
  else {
    status.push(`${viewer.lines.length.toLocaleString("ko-KR")}줄`);
    if (viewer.loading || viewer.more) status.push("불러오는 중…");
    else if (viewer.paused) status.push("일시정지됨");
    else if (viewer.growing) status.push("게임이 쓰는 중");
  }
  element(".log-status").textContent = status.join(" · ");
}

function drawAll() {
  drawLines();
  drawStatus();
}

// New rows arrive in bursts while a long log loads; they are drawn once per frame.
function queueDraw() {
  if (viewer.drawQueued) return;
  viewer.drawQueued = true;
  requestAnimationFrame(() => {
    viewer.drawQueued = false;
    drawLines();
    if (viewer.follow) {
      const scroller = element(".log-scroll");
      scroller.scrollTop = scroller.scrollHeight;
      drawLines();
    }
    drawStatus();
  });
}

function logLabel(log) {
  const label = LOG_LABELS[log.name];
  if (label) return `${label} (${log.name})`;
  const when = new Date(log.modified);
  return Number.isNaN(when.getTime()) ? log.name : `${log.name} · ${when.toLocaleString("ko-KR")}`;
}

function drawPicker() {
  const select = element(".log-file");
  put(select, html`${viewer.logs.map((log) => html`<option value="${log.name}"${flag("selected", log.name === viewer.name)}>${logLabel(log)}</option>`)}`);
  select.disabled = !viewer.logs.length;
}

function reset(profile, name) {
  viewer.generation++;
  clearTimeout(viewer.timer);
  // A read still under way belongs to the log before; its answer is dropped.
  viewer.loading = false;
  viewer.profile = profile;
  viewer.name = name;
  viewer.next = 0;
  viewer.more = Boolean(name);
  viewer.growing = false;
  viewer.lines = [];
  viewer.shown = [];
  viewer.matches = [];
  viewer.current = -1;
  viewer.follow = true;
  viewer.scrollTop = 0;
  element(".log-scroll").scrollTop = 0;
}

async function listLogs(profile) {
  const reply = await api("/api/logs?id=" + encodeURIComponent(profile));
  return Array.isArray(reply?.logs) ? reply.logs : [];
}

// Shows one log of a profile from its start.
function choose(profile, name) {
  reset(profile, name);
  drawPicker();
  drawAll();
  if (name) schedule(0);
}

function visible() {
  return viewer.root?.isConnected && currentPage() === "logs" && !document.hidden;
}

function schedule(delay) {
  clearTimeout(viewer.timer);
  viewer.timer = setTimeout(readOn, delay);
}

function range(profile, name, offset) {
  return api(`/api/log?id=${encodeURIComponent(profile)}&name=${encodeURIComponent(name)}&offset=${offset}`);
}

// Reads the log on from where the last range ended, range after range while more is there, then
// asks for the end again now and then while the page is in view and not paused.
async function readOn() {
  if (!viewer.name || viewer.loading || viewer.paused || !visible()) return;
  const generation = viewer.generation;
  viewer.loading = true;
  try {
    const reply = await range(viewer.profile, viewer.name, viewer.next);
    if (generation !== viewer.generation) return;
    // A launch log emptied by a new run is read from its start again.
    if (Number(reply.offset) < viewer.next) {
      const { profile, name } = viewer;
      reset(profile, name);
    }
    append(Array.isArray(reply.rows) ? reply.rows : []);
    viewer.next = Number(reply.next) || 0;
    viewer.more = Boolean(reply.more);
    viewer.growing = Boolean(reply.growing);
    if (reply.truncated) showNotice("압축된 로그는 앞부분까지만 보여요.");
    queueDraw();
  } catch (error) {
    if (generation !== viewer.generation) return;
    viewer.more = false;
    showNotice(error.message, true);
    drawStatus();
    return;
  } finally {
    if (generation === viewer.generation) viewer.loading = false;
  }
  schedule(viewer.more ? 0 : viewer.growing || jobUses(viewer.profile) ? GROWING_POLL : QUIET_POLL);
}

async function wholeText() {
  const lines = [];
  let offset = 0;
  for (;;) {
    const reply = await range(viewer.profile, viewer.name, offset);
    for (const row of Array.isArray(reply.rows) ? reply.rows : []) {
      const text = linesOf(row).map((line) => line.text);
      if (row.continued && lines.length) lines[lines.length - 1] += "\n" + text.join("\n");
      else lines.push(text.join("\n"));
    }
    if (!reply.more || Number(reply.next) <= offset) break;
    offset = Number(reply.next);
  }
  return lines.join("\n") + (lines.length ? "\n" : "");
}

async function writeClipboard(text) {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    // Without the clipboard interface (an older engine, no permission) the classic copy works.
    const area = document.createElement("textarea");
    area.value = text;
    area.setAttribute("readonly", "");
    area.className = "visually-hidden";
    document.body.append(area);
    area.select();
    const copied = document.execCommand("copy");
    area.remove();
    if (!copied) throw new Error("클립보드에 복사하지 못했어요.");
  }
}

// The whole log, read afresh through ranges, so lines not yet loaded are in it too; the
// launcher redacted every row it sent.
async function copyAll() {
  if (!viewer.name) return;
  try {
    await writeClipboard(await wholeText());
    showNotice(COPIED);
  } catch (error) {
    showNotice(error.message, true);
  }
}

async function copySelection() {
  const selection = window.getSelection();
  const rows = element(".log-rows");
  const text = selection && !selection.isCollapsed && rows.contains(selection.anchorNode) ? selection.toString() : "";
  if (!text) {
    showNotice(NOTHING_SELECTED, true);
    return;
  }
  try {
    await writeClipboard(text);
    showNotice(COPIED);
  } catch (error) {
    showNotice(error.message, true);
  }
}

export function render() {
  // The viewer leaves the page with this redraw; what had the focus in it is given back after.
  if (viewer.root && !viewer.root.contains(document.activeElement)) viewer.focused = null;
  return html`
    ${pageHead("게임 로그")}
    ${profileSelect("프로필")}
    <div class="log-slot"></div>`;
}

export async function entered(profile, { arriving }) {
  if (!viewer.root) makeViewer();
  const slot = document.querySelector("#view .log-slot");
  const scrollTop = viewer.scrollTop;
  slot.replaceWith(viewer.root);
  element(".log-scroll").scrollTop = scrollTop;
  if (viewer.focused && viewer.root.contains(viewer.focused) && !arriving) viewer.focused.focus({ preventScroll: true });
  drawAll();
  // A run that starts empties the launch log after keeping the last one; its new log is read
  // from the start, however far it has grown by the next read.
  const running = jobUses(profile.id) && state.job?.phase === "running";
  const started = running && !viewer.running;
  viewer.running = running;
  if (started && viewer.profile === profile.id && viewer.name === LAUNCH_LOG) choose(profile.id, LAUNCH_LOG);
  else if (viewer.profile === profile.id && viewer.name && !viewer.loading) schedule(0);
  // The list is read again on every drawing: a run that starts keeps the last one's log and
  // writes a new one.
  let logs;
  try {
    logs = await listLogs(profile.id);
  } catch (error) {
    showNotice(error.message, true);
    return;
  }
  if (currentPage() !== "logs" || activeId() !== profile.id) return;
  viewer.logs = logs;
  if (viewer.profile === profile.id && logs.some((log) => log.name === viewer.name)) drawPicker();
  else choose(profile.id, logs[0]?.name ?? "");
}

document.addEventListener("visibilitychange", () => {
  if (visible()) schedule(0);
});
