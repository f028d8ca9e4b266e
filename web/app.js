// The launcher's page. Everything it shows comes from the launcher's JSON replies, and every
// change goes through POST /api/action; the only thing it keeps itself is the selected profile
// in local storage. Pages are drawn whole from the state below whenever something changes.
// Plain script, no build step: the launcher serves this file as it stands, under a policy that
// allows no inline script or style, so markup here never carries style or on* attributes.
"use strict";

const PAGES = [
  ["home", "플레이"],
  ["profiles", "설치"],
  ["mods", "내 모드"],
  ["discover", "모드 둘러보기"],
  ["servers", "서버"],
  ["crash", "크래시 분석"],
  ["settings", "설정"],
];
const LOADER_LABELS = { vanilla: "바닐라", fabric: "Fabric", forge: "Forge" };
const LOADER_ORDER = ["fabric", "forge", "vanilla"];
const KIND_ICONS = { client: "◆", fabric: "◒", forge: "⬡", vanilla: "▦" };
const ACTIVE_PHASES = ["planning", "download", "running"];
const PENDING_NOTICES = {
  install: "다운로드 준비 중…",
  play: "게임 준비 중…",
  "official-play": "공식 런처를 여는 중…",
  "mod-install": "모드를 다운로드하는 중…",
  "mod-discover-install": "모드와 필수 의존성을 다운로드하는 중…",
  "mod-update": "업데이트를 적용하는 중…",
  "mod-updates": "호환되는 업데이트를 확인하는 중…",
};
const CANNOT_CONNECT = "런처에 연결할 수 없어요.";
const STORAGE_KEY = "kestro-profile";
const POLL_INTERVAL = 1250;
const IDLE_POLL_INTERVAL = 15000;
const NOTICE_TIME = 8500;
const ERROR_NOTICE_TIME = 14000;
const MAX_QUICK_ENTRIES = 12;
// A crash report being read: neither a report nor the null of "none stored".
const LOADING = Symbol("loading");

const token = document.querySelector('meta[name="kestro-token"]').content;

const state = {
  activeId: rememberedProfile() || "client",
  profiles: [],
  servers: [],
  releases: [],
  account: null,
  job: null,
  quickProfiles: {},
  modrinthSearch: {},
  marketType: "mod",
  crashReports: {},
  updates: {},
  busy: false,
  selecting: false,
  editServer: "",
  serverDraft: null,
  loaded: false,
  loadError: "",
  quit: false,
};

const $ = (id) => document.getElementById(id);
const view = $("view");
const jobBar = $("job");
const notice = $("notice");
const jarInput = $("jar-file");
const quickDialog = $("quick");
const quickQuery = $("quick-query");
const quickList = $("quick-list");
const newProfileDialog = $("new-profile");
const newProfileForm = $("new-profile-form");
const newProfileError = $("new-profile-error");
const accountDialog = $("account");
const accountBody = $("account-body");

// ---- Small helpers -------------------------------------------------------------------------

// Every value from the launcher goes through here before it becomes markup.
function esc(value) {
  return String(value ?? "").replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]);
}

function rememberedProfile() {
  try {
    return localStorage.getItem(STORAGE_KEY) || "";
  } catch {
    return "";
  }
}

function rememberProfile(id) {
  try {
    localStorage.setItem(STORAGE_KEY, id);
  } catch {
    // Without storage the choice lasts until the page is closed.
  }
}

const groupedNumber = new Intl.NumberFormat("ko-KR");
const compactNumber = new Intl.NumberFormat("ko-KR", { notation: "compact", maximumFractionDigits: 1 });

function loaderOf(profile) {
  return profile.kind === "client" ? "fabric" : profile.kind;
}

function loaderLabel(profile) {
  return LOADER_LABELS[loaderOf(profile)] ?? loaderOf(profile);
}

function canCustomize(profile) {
  return !!profile && (profile.kind === "fabric" || profile.kind === "client");
}

function findProfile(id) {
  return state.profiles.find((p) => p.id === id) ?? state.quickProfiles[id] ?? null;
}

function activeProfile() {
  return findProfile(state.activeId) ?? state.profiles[0] ?? null;
}

function activeId() {
  return activeProfile()?.id ?? "";
}

function release(version) {
  return state.releases.find((r) => r.id === version) ?? null;
}

function jobActive() {
  return ACTIVE_PHASES.includes(state.job?.phase);
}

function jobUses(id) {
  return jobActive() && state.job.profile === id;
}

function accountName() {
  return state.account?.name ?? "";
}

function currentPage() {
  const hash = location.hash.replace(/^#/, "");
  return PAGES.some(([name]) => name === hash) ? hash : "home";
}

function pageLabel(name) {
  return PAGES.find(([page]) => page === name)[1];
}

function go(page) {
  if (currentPage() === page && location.hash === "#" + page) render();
  else location.hash = "#" + page;
}

// ---- Talking to the launcher ---------------------------------------------------------------

async function api(path, options = {}) {
  let response;
  try {
    response = await fetch(path, {
      ...options,
      cache: "no-store",
      headers: { "X-Kestro-Token": token, ...(options.headers ?? {}) },
    });
  } catch {
    throw new Error(CANNOT_CONNECT);
  }
  let body = null;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  if (!response.ok) {
    const text = body && typeof body.error === "string" && body.error ? body.error : CANNOT_CONNECT;
    throw new Error(text);
  }
  return body;
}

function postAction(name, extra = {}) {
  return api("/api/action", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ action: name, id: activeId(), ...extra }),
  });
}

// Reads the profiles, servers, job and account, and the quick profiles that the selection or a
// saved server points at, since the state view lists only the built-in and stored profiles.
async function loadProfiles() {
  const reply = await api("/api/state");
  const profiles = Array.isArray(reply?.profiles) ? reply.profiles : [];
  const servers = Array.isArray(reply?.servers) ? reply.servers : [];
  const wanted = new Set();
  for (const id of [state.activeId, ...servers.map((s) => s.profile)]) {
    if (typeof id === "string" && id.startsWith("quick-") && !profiles.some((p) => p.id === id)) wanted.add(id);
  }
  await Promise.all(
    [...wanted].map(async (id) => {
      try {
        state.quickProfiles[id] = await api("/api/profile?id=" + encodeURIComponent(id));
      } catch (error) {
        if (id === state.activeId && !state.quickProfiles[id]) showNotice(error.message, true);
      }
    }),
  );
  state.profiles = profiles;
  state.servers = servers;
  applyState(reply);
}

// Takes the account and job of a state or status reply, drawing only what changed.
function applyState(reply) {
  if (!reply) return;
  if ("account" in reply) {
    const account = reply.account ?? {};
    if (JSON.stringify(account) !== JSON.stringify(state.account)) {
      state.account = account;
      drawAccountButton();
      if (accountDialog.open) drawAccountDialog();
    }
  }
  if ("job" in reply) {
    const job = reply.job ?? {};
    if (JSON.stringify(job) !== JSON.stringify(state.job)) {
      const phaseChanged = (state.job?.phase ?? "") !== (job.phase ?? "");
      state.job = job;
      drawJob();
      if (phaseChanged && !state.busy) render();
    }
  }
}

// ---- Status polling ------------------------------------------------------------------------

let pollInFlight = false;
let lastPoll = 0;
let pollTimer = 0;

async function poll() {
  if (pollInFlight || !state.loaded || state.quit || document.hidden) return;
  const now = Date.now();
  if (!jobActive() && !state.account?.device && now - lastPoll < IDLE_POLL_INTERVAL) return;
  pollInFlight = true;
  lastPoll = now;
  const before = state.job?.phase ?? "";
  try {
    applyState(await api("/api/status"));
    const after = state.job?.phase ?? "";
    if (after !== before && (after === "ready" || after === "running")) {
      await loadProfiles();
      render();
    }
  } catch {
    // The launcher may be closing; the next tick tries again.
  } finally {
    pollInFlight = false;
  }
}

// ---- Notices -------------------------------------------------------------------------------

let noticeTimer = 0;

function showNotice(text, isError = false) {
  notice.textContent = text;
  notice.dataset.kind = isError ? "error" : "info";
  notice.setAttribute("role", isError ? "alert" : "status");
  notice.hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => {
    notice.hidden = true;
  }, isError ? ERROR_NOTICE_TIME : NOTICE_TIME);
}

// ---- Actions -------------------------------------------------------------------------------

async function runAction(name, extra = {}) {
  if (state.busy) return;
  state.busy = true;
  render();
  if (PENDING_NOTICES[name]) showNotice(PENDING_NOTICES[name]);
  const startedFor = activeId();
  try {
    const reply = await postAction(name, extra);
    if (name === "quit") {
      state.quit = true;
      clearInterval(pollTimer);
      jobBar.hidden = true;
      view.innerHTML = '<p class="farewell">Ulvo 클라이언트를 종료했어요. 이 창을 닫아도 돼요.</p>';
      return;
    }
    if (name === "crash-analyze") {
      state.crashReports[startedFor] = reply ?? null;
    } else {
      let message = typeof reply?.message === "string" ? reply.message : "";
      if (name === "server-save" || name === "server-delete") {
        state.editServer = "";
        state.serverDraft = null;
      }
      if (name === "server-official") message += " 연결한 프로필을 실행한 뒤 서버 주소로 접속하세요.";
      if (name === "mod-updates") state.updates[startedFor] = Array.isArray(reply?.updates) ? reply.updates : [];
      if (name === "mod-update" || name === "mod-rollback") {
        state.updates[startedFor] = (state.updates[startedFor] ?? []).filter((u) => u.id !== extra.item);
      }
      await loadProfiles();
      if (message) showNotice(message);
    }
  } catch (error) {
    showNotice(error.message, true);
  }
  state.busy = false;
  render();
}

function selectProfile(id) {
  state.activeId = id;
  rememberProfile(id);
  render();
}

function handleAction(name, data) {
  switch (name) {
    case "account-dialog":
      openAccountDialog();
      return;
    case "play":
    case "server-play":
      if (!accountName()) {
        openAccountDialog();
        return;
      }
      break;
    case "market-mod":
    case "market-resourcepack":
      state.marketType = name === "market-mod" ? "mod" : "resourcepack";
      render();
      return;
    case "mod-discover-install":
      runAction(name, { item: data.item ?? "", projectType: state.marketType });
      return;
    case "server-edit":
      state.editServer = data.item ?? "";
      state.serverDraft = null;
      render();
      if (state.editServer) view.querySelector('#server-form [name="name"]')?.focus();
      return;
    case "server-copy":
      copyAddress(data.item ?? "");
      return;
    case "crash-search":
      state.marketType = "mod";
      searchModrinth(activeId(), "mod", data.item ?? "");
      go("discover");
      return;
    case "new":
      openNewProfile();
      return;
    case "import":
      jarInput.click();
      return;
    case "job-crash":
      openCrashOfJob();
      return;
  }
  const extra = {};
  if (data.item !== undefined) extra.item = data.item;
  if (data.enabled !== undefined) extra.enabled = data.enabled === "true";
  runAction(name, extra);
}

async function copyAddress(serverId) {
  const server = state.servers.find((s) => s.id === serverId);
  try {
    if (!server) throw new Error("no server");
    await navigator.clipboard.writeText(server.address);
    showNotice("서버 주소를 복사했어요.");
  } catch {
    showNotice("서버 주소를 복사하지 못했어요.", true);
  }
}

function openCrashOfJob() {
  const id = state.job?.profile ?? "";
  delete state.crashReports[id];
  state.activeId = id;
  rememberProfile(id);
  go("crash");
}

// ---- The quick version and loader choice of the home page ----------------------------------

async function chooseQuick(version, loader) {
  const current = activeProfile();
  if (!current) return;
  let wanted = loader;
  let fellBack = false;
  const entry = release(version);
  if (entry && !entry.loaders.includes(wanted)) {
    wanted = "vanilla";
    fellBack = true;
  }
  if (version === current.game && wanted === loaderOf(current)) {
    render();
    return;
  }
  const id = wanted === "vanilla" ? "quick-" + version : "quick-" + wanted + "-" + version;
  state.selecting = true;
  render();
  try {
    const found = await api("/api/profile?id=" + encodeURIComponent(id));
    state.quickProfiles[id] = found;
    if (found.id !== id) state.quickProfiles[found.id] ??= found;
    state.activeId = found.id;
    rememberProfile(found.id);
    if (fellBack) showNotice("선택한 버전에는 기존 로더가 없어 바닐라로 변경했어요.");
  } catch (error) {
    showNotice(error.message, true);
  }
  state.selecting = false;
  render();
}

function versionOptions(current) {
  const ids = state.releases.map((r) => r.id);
  if (!ids.includes(current)) ids.unshift(current);
  return ids.map((id) => `<option value="${esc(id)}"${id === current ? " selected" : ""}>${esc(id)}</option>`).join("");
}

function loaderOptions(version, current) {
  const entry = release(version);
  return LOADER_ORDER.map((loader) => {
    const missing = entry && !entry.loaders.includes(loader) && loader !== current;
    return `<option value="${loader}"${loader === current ? " selected" : ""}${missing ? " disabled" : ""}>${LOADER_LABELS[loader]}</option>`;
  }).join("");
}

// The profiles a selector offers: every profile but the quick ones, and the active quick one.
function profileOptions(selected) {
  const list = state.profiles.filter((p) => !p.id.startsWith("quick-"));
  const current = activeProfile();
  if (current && current.id.startsWith("quick-") && !list.includes(current)) list.push(current);
  const chosen = findProfile(selected);
  if (chosen && !list.includes(chosen)) list.push(chosen);
  return list
    .map((p) => `<option value="${esc(p.id)}"${p.id === selected ? " selected" : ""}>${esc(profileTitle(p))}</option>`)
    .join("");
}

// "Ulvo 클라이언트 · 1.21.11 Fabric", without repeating what the name already says
// ("바닐라 · 1.21.11", "1.13.1 · 바닐라").
function profileTitle(profile) {
  const facts = [profile.game, loaderLabel(profile)].filter((fact) => fact !== profile.name);
  return facts.length ? `${profile.name} · ${facts.join(" ")}` : profile.name;
}

function profileSelect(label) {
  return `<label class="field inline"><span>${label}</span><select data-select="profile">${profileOptions(activeId())}</select></label>`;
}

// ---- Pages ---------------------------------------------------------------------------------

function pageHead(title, tools = "") {
  return `<div class="page-head"><h1>${title}</h1>${tools ? `<div class="page-tools">${tools}</div>` : ""}</div>`;
}

function renderHome(profile) {
  const features = profile.clientFeatures ?? "";
  const first = features === "full" ? "Ulvo 인게임 기능 포함" : features ? "Ulvo 기본 HUD 포함" : profile.name;
  const second = profile.direct ? "플레이 준비 완료" : "첫 플레이 때 필요한 파일 자동 다운로드";
  let playLabel = "▶ 플레이";
  if (jobUses(profile.id)) playLabel = state.job.phase === "running" ? "게임 실행 중" : "게임 준비 중";
  const playOff = jobActive() || state.selecting;
  const servers = state.servers.slice(0, 3);
  return `
    <section class="hero">
      <img class="hero-art" src="/hero.webp" alt="">
      <div class="hero-text">
        <h1>Ulvo 클라이언트</h1>
        <p>Minecraft Java Edition <span class="slash">/</span> ${esc(profile.game)} · ${esc(loaderLabel(profile))}</p>
      </div>
      <img class="hero-icon" src="/ulvo-icon.webp" alt="" width="112" height="112">
    </section>
    <section class="panel playbar">
      <div class="playbar-info">
        <strong>${esc(first)}</strong>
        <span>${esc(second)}</span>
      </div>
      <div class="playbar-controls">
        <label class="field compact"><span>버전</span><select data-select="version"${state.selecting ? " disabled" : ""}>${versionOptions(profile.game)}</select></label>
        <label class="field compact"><span>로더</span><select data-select="loader"${state.selecting ? " disabled" : ""}>${loaderOptions(profile.game, loaderOf(profile))}</select></label>
        <button type="button" class="button primary play" data-action="play"${playOff ? " disabled" : ""}>${playLabel}</button>
      </div>
    </section>
    <section class="panel row-panel">
      ${profileSelect("프로필")}
      <button type="button" class="button" data-action="new">+ 프로필 생성</button>
    </section>
    <nav class="shortcuts" aria-label="바로 가기">
      <a class="shortcut" href="#discover"><strong>모드 둘러보기</strong><span>Modrinth에서 모드와 리소스팩 찾기</span></a>
      <a class="shortcut" href="#profiles"><strong>설치 관리</strong><span>프로필별 게임 파일과 폴더</span></a>
      <a class="shortcut" href="#servers"><strong>저장한 서버</strong><span>서버 주소를 저장하고 바로 접속</span></a>
    </nav>
    ${
      servers.length
        ? `<section class="panel">
      <h2>저장한 서버</h2>
      <ul class="list">${servers
        .map(
          (s) => `<li class="item">
          <div class="item-main"><strong>${esc(s.name)}</strong><span class="muted break">${esc(s.address)}</span></div>
          <div class="item-actions"><button type="button" class="button" data-action="server-play" data-item="${esc(s.id)}"${jobActive() ? " disabled" : ""}>접속</button></div>
        </li>`,
        )
        .join("")}</ul>
    </section>`
        : ""
    }`;
}

function renderProfiles(profile) {
  const cards = state.profiles
    .filter((p) => p.id !== "client" && !p.id.startsWith("quick-"))
    .map(
      (p) => `<button type="button" class="card" data-profile="${esc(p.id)}" aria-pressed="${p.id === profile.id}">
        <span class="card-icon" aria-hidden="true">${KIND_ICONS[p.kind] ?? "▦"}</span>
        <span class="card-name">${esc(p.name)}</span>
        <span class="card-meta">${esc(p.game)} · ${esc(loaderLabel(p))}</span>
      </button>`,
    )
    .join("");
  const installLabel = profile.direct ? "파일 확인" : "게임 다운로드";
  return `
    ${pageHead("설치", '<button type="button" class="button primary" data-action="new">+ 새 프로필</button>')}
    ${profileSelect("선택한 프로필")}
    <div class="cards">${cards}</div>
    <section class="panel detail">
      <h2>${esc(profile.name)}</h2>
      <dl class="facts">
        <div><dt>버전</dt><dd>${esc(profile.game)} · ${esc(loaderLabel(profile))}</dd></div>
        <div><dt>상태</dt><dd>${profile.direct ? "설치 완료" : "다운로드 전"}</dd></div>
        <div><dt>메모리</dt><dd>최대 ${esc(profile.ram)} GB RAM</dd></div>
      </dl>
      <div class="actions">
        <button type="button" class="button primary" data-action="install"${jobActive() ? " disabled" : ""}>${installLabel}</button>
        <button type="button" class="button" data-action="folder">게임 폴더</button>
      </div>
      <p class="path">${esc(profile.dir)}</p>
    </section>`;
}

function renderMods(profile) {
  const head = pageHead("내 모드") + profileSelect("프로필");
  if (profile.kind === "forge") {
    return `${head}
      <section class="panel note">
        <p>Forge 프로필의 모드는 게임 폴더 안의 mods 폴더에서 관리해요. 모드 JAR 파일을 그 폴더에 넣어 주세요.</p>
        <div class="actions"><button type="button" class="button" data-action="folder">게임 폴더</button></div>
      </section>`;
  }
  if (!canCustomize(profile)) return `${head}<p class="empty">모드를 사용하려면 Fabric 프로필을 선택하세요.</p>`;
  const updates = state.updates[profile.id] ?? [];
  const mods = (profile.mods ?? []).filter((m) => !m.locked);
  const rows = mods
    .map((m) => {
      const update = updates.find((u) => u.id === m.id);
      return `<li class="item">
        <div class="item-main">
          <strong>${esc(m.name)}</strong>
          <span class="muted">${esc(m.version)}${update ? ` · 업데이트 ${esc(update.version)}` : ""}</span>
        </div>
        <div class="item-actions">
          ${update ? `<button type="button" class="button primary" data-action="mod-update" data-item="${esc(m.id)}">업데이트</button>` : ""}
          ${m.rollback ? `<button type="button" class="button" data-action="mod-rollback" data-item="${esc(m.id)}">되돌리기</button>` : ""}
          <button type="button" class="toggle" data-action="mod-toggle" data-item="${esc(m.file)}" data-enabled="${!m.enabled}" aria-pressed="${!!m.enabled}">${m.enabled ? "켜짐" : "꺼짐"}</button>
        </div>
      </li>`;
    })
    .join("");
  return `${head}
    <div class="toolbar">
      <button type="button" class="button" data-action="mod-updates">업데이트 확인</button>
      <button type="button" class="button" data-action="import">+ JAR 가져오기</button>
    </div>
    ${mods.length ? `<ul class="list panel">${rows}</ul>` : '<p class="empty">설치한 모드가 없어요.</p>'}`;
}

function searchKey(id, type) {
  return id + ":" + type;
}

function renderDiscover(profile) {
  const type = state.marketType;
  const tabs = `<div class="tabs" role="tablist" aria-label="종류">
      <button type="button" role="tab" class="tab" data-action="market-mod" aria-selected="${type === "mod"}">모드</button>
      <button type="button" role="tab" class="tab" data-action="market-resourcepack" aria-selected="${type === "resourcepack"}">리소스팩</button>
    </div>`;
  const head = pageHead("모드 둘러보기") + profileSelect("설치 대상") + tabs;
  if (type === "mod" && !canCustomize(profile)) {
    return `${head}<p class="empty">설치 대상을 Ulvo 클라이언트 또는 Fabric 프로필로 선택하세요.</p>`;
  }
  const stored = state.modrinthSearch[searchKey(profile.id, type)];
  return `${head}
    <form id="search-form" class="search" role="search">
      <input name="q" type="search" maxlength="80" autocomplete="off" placeholder="${type === "mod" ? "모드 검색" : "리소스팩 검색"}" value="${esc(stored?.query ?? "")}" aria-label="${type === "mod" ? "모드 검색" : "리소스팩 검색"}">
      <button type="submit" class="button primary">검색</button>
    </form>
    <div id="results" class="results" aria-live="polite">${resultsMarkup(profile, type)}</div>`;
}

function resultsMarkup(profile, type) {
  const request = state.modrinthSearch[searchKey(profile.id, type)];
  if (!request || request.loading) return '<p class="empty">호환되는 모드를 불러오는 중…</p>';
  if (request.error) return `<p class="empty error-text">${esc(request.error)}</p>`;
  if (!request.results.length) return '<p class="empty">이 버전에 맞는 모드를 찾지 못했어요.</p>';
  const installed = new Set();
  for (const mod of profile.mods ?? []) {
    const match = /^modrinth-([A-Za-z0-9]{8})\.jar$/.exec(mod.file ?? "");
    if (match) installed.add(match[1]);
  }
  return `<ul class="list panel">${request.results
    .map((project) => {
      const done = type === "mod" && installed.has(project.project_id);
      return `<li class="item result">
        <div class="item-main">
          <strong>${esc(project.title)}</strong>
          <p class="description">${esc(project.description)}</p>
          <span class="muted">${esc(project.author)} · 다운로드 ${esc(compactNumber.format(Number(project.downloads) || 0))}</span>
        </div>
        <div class="item-actions">${
          done
            ? '<span class="badge">설치됨</span>'
            : `<button type="button" class="button" data-action="mod-discover-install" data-item="${esc(project.project_id)}">설치</button>`
        }</div>
      </li>`;
    })
    .join("")}</ul>`;
}

async function searchModrinth(profileId, type, query) {
  const key = searchKey(profileId, type);
  const request = { query, loading: true, results: [], error: "" };
  state.modrinthSearch[key] = request;
  if (activeId() === profileId) drawResults();
  try {
    const params = new URLSearchParams({ id: profileId, q: query, type });
    const reply = await api("/api/modrinth?" + params.toString());
    request.results = Array.isArray(reply) ? reply : [];
  } catch (error) {
    request.error = error.message;
  }
  request.loading = false;
  if (state.modrinthSearch[key] === request && activeId() === profileId) drawResults();
}

// Redraws only the result list, so the search field keeps its focus and text.
function drawResults() {
  const results = $("results");
  const profile = activeProfile();
  if (!results || !profile || currentPage() !== "discover") return;
  results.innerHTML = resultsMarkup(profile, state.marketType);
  if (state.busy) disableControls(results);
}

function renderServers(profile) {
  const editing = state.servers.find((s) => s.id === state.editServer) ?? null;
  const draft = state.serverDraft ?? {
    name: editing?.name ?? "",
    address: editing?.address ?? "",
    profile: editing?.profile ?? profile.id,
  };
  const rows = state.servers
    .map((s) => {
      const bound = findProfile(s.profile);
      return `<li class="item${s.id === state.editServer ? " editing" : ""}">
        <div class="item-main">
          <strong>${esc(s.name)}</strong>
          <span class="muted break">${esc(s.address)}</span>
          <span class="muted small">${esc(bound ? bound.name : s.profile)}</span>
        </div>
        <div class="item-actions">
          <button type="button" class="button primary" data-action="server-play" data-item="${esc(s.id)}"${jobActive() ? " disabled" : ""}>▶ 접속</button>
          <button type="button" class="button" data-action="server-official" data-item="${esc(s.id)}"${jobActive() ? " disabled" : ""}>공식 런처</button>
          <button type="button" class="button" data-action="server-copy" data-item="${esc(s.id)}">주소 복사</button>
          <button type="button" class="button" data-action="server-edit" data-item="${esc(s.id)}">편집</button>
          <button type="button" class="button danger" data-action="server-delete" data-item="${esc(s.id)}">삭제</button>
        </div>
      </li>`;
    })
    .join("");
  return `
    ${pageHead("서버")}
    <form id="server-form" class="panel server-form" autocomplete="off">
      <h2>${editing ? "서버 편집" : "새 서버"}</h2>
      <div class="form-grid">
        <label class="field"><span>서버 이름</span><input name="name" required maxlength="40" value="${esc(draft.name)}"></label>
        <label class="field"><span>주소</span><input name="address" required maxlength="255" spellcheck="false" placeholder="play.example.com:25565" value="${esc(draft.address)}"></label>
        <label class="field"><span>프로필</span><select name="profile">${profileOptions(draft.profile)}</select></label>
      </div>
      <div class="actions">
        <button type="submit" class="button primary">${editing ? "변경 저장" : "서버 추가"}</button>
        ${editing ? '<button type="button" class="button" data-action="server-edit" data-item="">취소</button>' : ""}
      </div>
    </form>
    ${state.servers.length ? `<ul class="list panel">${rows}</ul>` : '<p class="empty">저장한 서버가 없어요.</p>'}`;
}

function renderCrash(profile) {
  const report = state.crashReports[profile.id];
  let body;
  if (report === undefined || report === LOADING) body = '<p class="empty">저장된 분석 결과를 불러오는 중…</p>';
  else if (!report) body = '<p class="empty">저장된 분석 결과가 없어요.</p>';
  else {
    const mods = Array.isArray(report.mods) ? report.mods : [];
    body = `<section class="panel report">
      <h2>원인</h2>
      <p>${esc(report.cause)}</p>
      <h2>해결 방법</h2>
      <p>${esc(report.suggestion)}</p>
      ${
        mods.length
          ? `<h2>의심되는 모드</h2>
      <ul class="list">${mods
        .map(
          (id) => `<li class="item"><div class="item-main"><strong>${esc(id)}</strong></div>${
            canCustomize(profile)
              ? `<div class="item-actions"><button type="button" class="button" data-action="crash-search" data-item="${esc(id)}">호환 모드 검색</button></div>`
              : ""
          }</li>`,
        )
        .join("")}</ul>`
          : ""
      }
      <p class="muted small">분석한 로그: ${esc(report.source)}</p>
    </section>`;
  }
  return `
    ${pageHead("크래시 분석")}
    ${profileSelect("프로필")}
    <div class="toolbar">
      <button type="button" class="button primary" data-action="crash-analyze"${jobUses(profile.id) ? " disabled" : ""}>최근 로그 분석</button>
      <button type="button" class="button" data-action="folder">게임 폴더</button>
    </div>
    ${body}`;
}

function renderSettings(profile) {
  const name = accountName();
  const setting = (title, text, buttons) => `<section class="panel setting">
      <div class="setting-text"><h2>${title}</h2>${text}</div>
      <div class="actions">${buttons}</div>
    </section>`;
  const off = jobActive() ? " disabled" : "";
  return `
    ${pageHead("설정")}
    ${setting(
      "공식 런처로 실행",
      `<p>${esc(profile.name)} 프로필을 공식 Minecraft Launcher에 설치하고 실행해요.</p>`,
      (profile.kind === "forge" ? "" : `<button type="button" class="button" data-action="official-play"${off}>공식 런처 열기</button>`) +
        '<button type="button" class="button" data-action="download-official">공식판 다운로드</button>',
    )}
    ${setting(
      "Microsoft 계정",
      `<p>${name ? `${esc(name)} 계정에 연결했어요.` : "연결된 계정이 없어요."}</p>`,
      '<button type="button" class="button" data-action="account-dialog">계정 관리</button>',
    )}
    ${setting(
      "기존 마크에서 가져오기",
      "<p>공식 게임 폴더의 설정, 서버 목록과 월드를 선택한 프로필로 복사해요.</p>",
      `<button type="button" class="button" data-action="import-local-game"${off}>가져오기</button>`,
    )}
    ${setting(
      "프로필 폴더",
      `<p class="path">${esc(profile.dir)}</p>`,
      '<button type="button" class="button" data-action="folder">열기</button>',
    )}
    ${setting(
      "Ulvo 클라이언트 종료",
      "<p>런처를 닫아요. 게임이나 다운로드가 끝난 뒤에 종료할 수 있어요.</p>",
      '<button type="button" class="button danger" data-action="quit">종료</button>',
    )}`;
}

const RENDERERS = {
  home: renderHome,
  profiles: renderProfiles,
  mods: renderMods,
  discover: renderDiscover,
  servers: renderServers,
  crash: renderCrash,
  settings: renderSettings,
};

// ---- Drawing -------------------------------------------------------------------------------

function drawNav(page) {
  const list = $("nav");
  if (!list.childElementCount) {
    list.innerHTML = PAGES.map(([name, label]) => `<li><a class="nav-link" href="#${name}" data-page="${name}">${label}</a></li>`).join("");
  }
  for (const link of list.querySelectorAll("a")) {
    if (link.dataset.page === page) link.setAttribute("aria-current", "page");
    else link.removeAttribute("aria-current");
  }
  $("crumb").textContent = pageLabel(page);
}

function disableControls(root) {
  for (const control of root.querySelectorAll("button, select")) control.disabled = true;
}

// What had focus before a redraw, so keyboard users stay where they were.
let lastFocus = null;

function focusKey(element) {
  if (!element || !view.contains(element)) return null;
  const { action, item, profile, select } = element.dataset;
  if (action) return `[data-action="${CSS.escape(action)}"]` + (item === undefined ? "" : `[data-item="${CSS.escape(item)}"]`);
  if (profile) return `[data-profile="${CSS.escape(profile)}"]`;
  if (select) return `[data-select="${CSS.escape(select)}"]`;
  if (element.name) return `[name="${CSS.escape(element.name)}"]`;
  return null;
}

function render() {
  const page = currentPage();
  drawNav(page);
  if (state.quit) return;
  if (!state.loaded) {
    view.innerHTML = state.loadError
      ? `<p class="empty error-text">${esc(state.loadError)}</p>`
      : '<p class="loading">프로필을 불러오는 중…</p>';
    return;
  }
  const profile = activeProfile();
  if (!profile) {
    view.innerHTML = '<p class="empty">프로필이 없어요.</p>';
    return;
  }
  const focused = document.activeElement;
  const key = focusKey(focused) ?? (focused === document.body || !focused ? lastFocus?.key : null);
  const caret = focused && "selectionStart" in focused && view.contains(focused) ? [focused.selectionStart, focused.selectionEnd] : null;
  view.dataset.page = page;
  view.innerHTML = RENDERERS[page](profile);
  if (state.busy) {
    disableControls(view);
    disableControls(jobBar);
  }
  if (key) {
    const again = view.querySelector(key);
    if (again && !again.disabled) {
      again.focus({ preventScroll: true });
      if (caret && "setSelectionRange" in again) {
        try {
          again.setSelectionRange(caret[0], caret[1]);
        } catch {
          // Not every input type keeps a caret.
        }
      }
    }
  }
  afterRender(page, profile);
}

function afterRender(page, profile) {
  if (page === "discover" && (state.marketType === "resourcepack" || canCustomize(profile))) {
    if (!state.modrinthSearch[searchKey(profile.id, state.marketType)]) searchModrinth(profile.id, state.marketType, "");
  }
  if (page === "crash" && state.crashReports[profile.id] === undefined) readCrash(profile.id);
}

async function readCrash(id) {
  state.crashReports[id] = LOADING;
  try {
    state.crashReports[id] = (await postAction("crash-read", { id })) ?? null;
  } catch (error) {
    delete state.crashReports[id];
    showNotice(error.message, true);
    return;
  }
  if (currentPage() === "crash" && activeId() === id && !state.busy) render();
}

function drawAccountButton() {
  const name = accountName();
  $("account-label").textContent = name || "Microsoft 로그인";
  $("account-avatar").textContent = name ? name[0].toUpperCase() : "◇";
}

function drawJob() {
  const job = state.job ?? {};
  if (!job.phase) {
    jobBar.hidden = true;
    jobBar.innerHTML = "";
    document.body.classList.remove("has-job");
    return;
  }
  const owner = findProfile(job.profile);
  const done = Number(job.done) || 0;
  const total = Number(job.total) || 0;
  let progress = "";
  if (job.phase === "download") {
    const percent = total > 0 ? Math.floor((100 * done) / total) : 0;
    progress = `<div class="job-progress">
      <span class="job-count">${percent}% · ${groupedNumber.format(done)}/${groupedNumber.format(total)}</span>
      <progress max="${total > 0 ? total : 1}" value="${total > 0 ? Math.min(done, total) : 0}" aria-label="다운로드 진행률"></progress>
    </div>`;
  }
  let buttons = "";
  if (job.phase === "crash") buttons += '<button type="button" class="button" data-action="job-crash">크래시 분석</button>';
  if (jobActive() && job.phase !== "running") buttons += '<button type="button" class="button" data-action="cancel-download">취소</button>';
  jobBar.dataset.phase = job.phase;
  jobBar.innerHTML = `
    <div class="job-main">
      <div class="job-text"><strong>${esc(owner ? owner.name : job.profile)}</strong><span>${esc(job.detail)}</span></div>
      ${progress}
    </div>
    ${buttons ? `<div class="job-actions">${buttons}</div>` : ""}`;
  if (state.busy) disableControls(jobBar);
  jobBar.hidden = false;
  document.body.classList.add("has-job");
}

// ---- The quick dialog ----------------------------------------------------------------------

let quickShown = [];

function quickEntries() {
  const entries = PAGES.map(([name, label]) => ({ label, detail: "메뉴", run: () => go(name) }));
  for (const p of state.profiles) {
    entries.push({
      label: p.name,
      detail: p.game,
      run: () => {
        state.activeId = p.id;
        rememberProfile(p.id);
        go("home");
      },
    });
  }
  for (const s of state.servers) {
    entries.push({
      label: s.name,
      detail: s.address,
      run: () => (accountName() ? runAction("server-play", { item: s.id }) : openAccountDialog()),
    });
  }
  return entries;
}

function drawQuick() {
  const query = quickQuery.value.trim().toLowerCase();
  quickShown = quickEntries()
    .filter((e) => `${e.label} ${e.detail}`.toLowerCase().includes(query))
    .slice(0, MAX_QUICK_ENTRIES);
  quickList.innerHTML = quickShown.length
    ? quickShown
        .map((e, index) => `<li><button type="button" class="quick-entry" data-index="${index}"><span>${esc(e.label)}</span><small>${esc(e.detail)}</small></button></li>`)
        .join("")
    : '<li class="empty">검색 결과가 없어요.</li>';
}

function openQuick() {
  if (newProfileDialog.open || accountDialog.open) return;
  quickQuery.value = "";
  drawQuick();
  if (!quickDialog.open) quickDialog.showModal();
  quickQuery.focus();
}

function runQuick(index) {
  const entry = quickShown[index];
  if (!entry) return;
  quickDialog.close();
  entry.run();
}

// ---- The new-profile dialog ----------------------------------------------------------------

function drawKindChoices(wanted) {
  const field = newProfileForm.elements.kind;
  const entry = release(newProfileForm.elements.game.value.trim());
  const available = (loader) => !entry || entry.loaders.includes(loader);
  const chosen = available(wanted) ? wanted : "vanilla";
  field.innerHTML = LOADER_ORDER.map(
    (loader) => `<option value="${loader}"${loader === chosen ? " selected" : ""}${available(loader) ? "" : " disabled"}>${LOADER_LABELS[loader]}</option>`,
  ).join("");
}

function fillReleaseList() {
  $("release-list").innerHTML = state.releases.map((r) => `<option value="${esc(r.id)}"></option>`).join("");
}

function openNewProfile() {
  const current = activeProfile();
  newProfileForm.reset();
  newProfileForm.elements.game.value = current?.game ?? "1.21.11";
  drawKindChoices(current ? loaderOf(current) : "fabric");
  newProfileError.hidden = true;
  newProfileError.textContent = "";
  newProfileDialog.showModal();
  newProfileForm.elements.name.focus();
}

async function submitNewProfile(event) {
  event.preventDefault();
  if (!newProfileForm.reportValidity()) return;
  const fields = newProfileForm.elements;
  const submit = newProfileForm.querySelector('[type="submit"]');
  submit.disabled = true;
  newProfileError.hidden = true;
  try {
    const reply = await postAction("create", {
      name: fields.name.value,
      game: fields.game.value.trim(),
      kind: fields.kind.value,
      ram: Number(fields.ram.value),
    });
    await loadProfiles();
    newProfileDialog.close();
    newProfileForm.reset();
    state.activeId = reply.id;
    rememberProfile(reply.id);
    render();
    showNotice(reply.message);
  } catch (error) {
    newProfileError.textContent = error.message;
    newProfileError.hidden = false;
  } finally {
    submit.disabled = false;
  }
}

// ---- The account dialog --------------------------------------------------------------------

function drawAccountDialog() {
  const account = state.account ?? {};
  const typed = accountBody.querySelector('[name="clientId"]')?.value ?? "";
  if (account.name) {
    accountBody.innerHTML = `
      <p>${esc(account.name)} 계정에 연결했어요.</p>
      <div class="dialog-actions">
        <button type="button" class="button" data-close>닫기</button>
        <button type="button" class="button danger" data-account-action="account-logout">로그아웃</button>
      </div>`;
  } else if (account.device) {
    accountBody.innerHTML = `
      <p>브라우저에서 Microsoft 로그인을 완료하면 Ulvo 클라이언트에 연결돼요.</p>
      <div class="dialog-actions">
        <button type="button" class="button" data-account-action="account-logout">취소</button>
        <button type="button" class="button primary" data-account-action="account-open">브라우저 다시 열기 ↗</button>
      </div>`;
  } else {
    accountBody.innerHTML = `
      <form id="account-form" class="account-form">
        <p>Minecraft: Java Edition을 보유한 Microsoft 계정으로 로그인하세요.</p>
        ${
          account.clientId
            ? ""
            : `<details class="developer">
          <summary>개발자 로그인 설정</summary>
          <label class="field"><span>승인된 Ulvo 앱 ID</span><input name="clientId" maxlength="36" autocomplete="off" spellcheck="false" value="${esc(typed)}"></label>
        </details>`
        }
        ${account.error ? `<p class="form-error">${esc(account.error)}</p>` : ""}
        <p class="form-error" id="account-error" role="alert" hidden></p>
        <div class="dialog-actions">
          <button type="button" class="button" data-close>닫기</button>
          <button type="submit" class="button primary">Microsoft로 계속 ↗</button>
        </div>
      </form>`;
  }
}

function openAccountDialog() {
  if (quickDialog.open) quickDialog.close();
  drawAccountDialog();
  if (!accountDialog.open) accountDialog.showModal();
  accountBody.querySelector("button.primary, button.danger, button")?.focus();
}

async function submitAccount(event) {
  event.preventDefault();
  const form = event.target;
  const submit = form.querySelector('[type="submit"]');
  const errorLine = form.querySelector("#account-error");
  submit.disabled = true;
  try {
    await postAction("account-login", { clientId: (form.elements.clientId?.value ?? "").trim() });
    applyState(await api("/api/status"));
    drawAccountDialog();
  } catch (error) {
    errorLine.textContent = error.message;
    errorLine.hidden = false;
  } finally {
    submit.disabled = false;
  }
}

async function accountAction(name) {
  try {
    const reply = await postAction(name);
    applyState(await api("/api/status"));
    drawAccountDialog();
    render();
    if (reply?.message) showNotice(reply.message);
  } catch (error) {
    showNotice(error.message, true);
  }
}

// ---- The mod JAR import --------------------------------------------------------------------

async function importJar() {
  const file = jarInput.files?.[0];
  jarInput.value = "";
  if (!file || state.busy) return;
  if (!file.name.toLowerCase().endsWith(".jar")) {
    showNotice("Fabric 모드의 .jar 파일을 선택해 주세요.", true);
    return;
  }
  state.busy = true;
  render();
  try {
    const reply = await api("/api/import?id=" + encodeURIComponent(activeId()), {
      method: "POST",
      headers: { "Content-Type": "application/octet-stream" },
      body: file,
    });
    await loadProfiles();
    if (reply?.message) showNotice(reply.message);
  } catch (error) {
    showNotice(error.message, true);
  }
  state.busy = false;
  render();
}

// ---- Events --------------------------------------------------------------------------------

function bindEvents() {
  window.addEventListener("hashchange", render);

  document.addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target : null;
    if (!target) return;
    const closer = target.closest("[data-close]");
    if (closer) {
      closer.closest("dialog")?.close();
      return;
    }
    const accountButton = target.closest("[data-account-action]");
    if (accountButton) {
      accountAction(accountButton.dataset.accountAction);
      return;
    }
    const entry = target.closest(".quick-entry");
    if (entry) {
      runQuick(Number(entry.dataset.index));
      return;
    }
    const card = target.closest("[data-profile]");
    if (card && !card.disabled) {
      selectProfile(card.dataset.profile);
      return;
    }
    const button = target.closest("[data-action]");
    if (button && !button.disabled) handleAction(button.dataset.action, button.dataset);
  });

  view.addEventListener("focusin", (event) => {
    const key = focusKey(event.target);
    if (key) lastFocus = { key };
  });

  document.addEventListener("change", (event) => {
    const target = event.target;
    if (!(target instanceof HTMLSelectElement) || !view.contains(target)) return;
    const profile = activeProfile();
    if (target.dataset.select === "profile") selectProfile(target.value);
    else if (target.dataset.select === "version" && profile) chooseQuick(target.value, loaderOf(profile));
    else if (target.dataset.select === "loader" && profile) chooseQuick(profile.game, target.value);
  });

  // The server form's draft outlives redraws (a job's progress redraws the page while typing).
  const keepDraft = (event) => {
    const form = event.target.closest?.("#server-form");
    if (!form) return;
    state.serverDraft = {
      name: form.elements.name.value,
      address: form.elements.address.value,
      profile: form.elements.profile.value,
    };
  };
  view.addEventListener("input", keepDraft);
  view.addEventListener("change", keepDraft);

  view.addEventListener("submit", (event) => {
    event.preventDefault();
    const form = event.target;
    if (form.id === "search-form") {
      const profile = activeProfile();
      if (profile) searchModrinth(profile.id, state.marketType, form.elements.q.value.trim());
    } else if (form.id === "server-form") {
      const fields = form.elements;
      runAction("server-save", {
        name: fields.name.value,
        address: fields.address.value,
        id: fields.profile.value,
        item: state.editServer,
      });
    }
  });

  $("quick-open").addEventListener("click", openQuick);
  quickQuery.addEventListener("input", drawQuick);
  quickQuery.addEventListener("keydown", (event) => {
    if (event.key === "Enter") {
      event.preventDefault();
      runQuick(0);
    } else if (event.key === "ArrowDown") {
      event.preventDefault();
      quickList.querySelector(".quick-entry")?.focus();
    }
  });
  quickList.addEventListener("keydown", (event) => {
    const entries = [...quickList.querySelectorAll(".quick-entry")];
    const at = entries.indexOf(document.activeElement);
    if (at < 0) return;
    if (event.key === "ArrowDown") {
      event.preventDefault();
      entries[Math.min(at + 1, entries.length - 1)].focus();
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      if (at === 0) quickQuery.focus();
      else entries[at - 1].focus();
    }
  });

  document.addEventListener("keydown", (event) => {
    // The physical K key, so the shortcut also works while a Korean input method is on.
    const isK = event.code === "KeyK" || event.key.toLowerCase() === "k";
    if ((event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && isK) {
      if (newProfileDialog.open || accountDialog.open) return;
      event.preventDefault();
      openQuick();
    }
  });

  newProfileForm.elements.game.addEventListener("input", () => drawKindChoices(newProfileForm.elements.kind.value));
  newProfileForm.addEventListener("submit", submitNewProfile);
  accountBody.addEventListener("submit", submitAccount);
  jarInput.addEventListener("change", importJar);
  notice.addEventListener("click", () => {
    notice.hidden = true;
  });
}

// ---- Start ---------------------------------------------------------------------------------

async function start() {
  bindEvents();
  drawNav(currentPage());
  try {
    await loadProfiles();
    state.loaded = true;
  } catch (error) {
    state.loadError = error.message;
    showNotice(error.message, true);
    render();
    return;
  }
  render();
  pollTimer = setInterval(poll, POLL_INTERVAL);
  try {
    const releases = await api("/api/versions");
    state.releases = Array.isArray(releases) ? releases : [];
    fillReleaseList();
    if (currentPage() === "home") render();
  } catch (error) {
    showNotice(error.message, true);
  }
}

start();
