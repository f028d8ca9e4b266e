// What the browser tests share: starting the launcher binary on a throwaway data folder,
// opening its page in the system Chromium, watching the console, the ways to move and act on the
// page and wait for what follows, small file helpers, one browser per test file with the
// launcher of each test, and the data and job states that several files draw. Outside services
// are played by the HTTPS fake inside the test-only launcher program; nothing here reaches
// beyond loopback.
//
// The page answers a click in its own time (a change of hash is drawn after the click returns, an
// action after the launcher replied), so after every step a test waits for something that only
// the state after the step has: the page's name in the view's data-page after a move (goTo,
// visit, reload), the notice that the reply brings after an action (act), or content that only
// the new state draws. What the state before the step also had proves nothing.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtemp, mkdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(here, "../../build/debug");

export const launcherPath = process.env.KESTRO_LAUNCHER ?? path.join(buildDir, "kestro-launcher");
export const launcherWithFakesPath =
  process.env.KESTRO_LAUNCHER_WITH_FAKES ?? path.join(buildDir, "tests", "kestro-launcher-with-fakes");
export const artifactsDir = process.env.KESTRO_BROWSER_ARTIFACTS ?? path.join(buildDir, "browser-artifacts");
// Debian's Chromium; the tests never download a browser of their own.
export const chromiumPath = process.env.KESTRO_CHROMIUM ?? "/usr/bin/chromium";

// Waits for a condition, polling; fails with the message when the deadline passes.
export async function eventually(check, message, deadline = 15000) {
  const until = Date.now() + deadline;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error("timed out: " + message);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

export const text = async (page, selector) => ((await page.locator(selector).first().textContent()) ?? "").trim();

export async function waitForText(page, selector, expected) {
  await eventually(async () => (await text(page, selector)) === expected, `${selector} reads "${expected}" (it reads "${await text(page, selector)}")`);
}

export async function waitForNotice(page, expected, kind = "info") {
  await eventually(
    async () => (await page.locator("#notice").isVisible()) && (await text(page, "#notice")) === expected,
    `the notice "${expected}" (it reads "${await text(page, "#notice")}")`,
  );
  assert.equal(await page.getAttribute("#notice", "data-kind"), kind);
}

// The view carries the name of the page it shows in data-page, set once that page's drawing is
// in place and only then.
export async function waitForPage(page, name) {
  await page.locator(`#view[data-page="${name}"]`).waitFor();
}

// Follows the navigation link of a page.
export async function goTo(page, name) {
  await page.click(`#nav a[href="#${name}"]`);
  await waitForPage(page, name);
}

// Opens a page by its address, as a bookmark or a typed address would.
export async function visit(page, url, name) {
  await page.goto(url + "/#" + name);
  await waitForPage(page, name);
}

// Loads the page again; the new document draws its view once the launcher's state is read.
export async function reload(page) {
  await page.reload();
  await page.locator("#view[data-page]").waitFor();
}

// Runs a step the launcher answers with a notice (a click, a submit, a chosen file) and waits for
// that notice. The notice is emptied first, since one left by an earlier step with the same words
// would pass for this step's answer before the launcher has even replied.
export async function act(page, step, expected, kind = "info") {
  await page.locator("#notice").evaluate((notice) => {
    notice.hidden = true;
    notice.textContent = "";
  });
  await step();
  await waitForNotice(page, expected, kind);
}

// The launcher as a child process on a data folder whose path holds Hangul and a space, as many
// players' Windows user folders do.
// env adds variables to the launcher's environment (and so to the programs it starts).
export async function startLauncher({ binary = launcherPath, prepare, env = {} } = {}) {
  const dataDir = await mkdtemp(path.join(tmpdir(), "kestro 브라우저-"));
  if (prepare) await prepare(dataDir);
  // The official game folder is a folder of the test too: the player's own is never read.
  const minecraftDir = path.join(dataDir, "official");
  const child = spawn(binary, ["--no-browser", "--port", "0", "--data-dir", dataDir, "--minecraft-dir", minecraftDir], {
    stdio: ["pipe", "pipe", "pipe"],
    env: { ...process.env, BROWSER: "/bin/true", ...env },
  });
  let errors = "";
  child.stderr.on("data", (chunk) => {
    errors += chunk;
  });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  // Every line the launcher printed, and who waits for which.
  let output = "";
  const outputWaits = [];
  child.stdout.on("data", (chunk) => {
    output += chunk;
    for (const wait of outputWaits.splice(0)) {
      if (output.includes(wait.line + "\n")) wait.resolve();
      else outputWaits.push(wait);
    }
  });
  const url = await new Promise((resolve, reject) => {
    let head = "";
    const timer = setTimeout(() => reject(new Error("the launcher printed no URL: " + errors)), 20000);
    child.stdout.on("data", (chunk) => {
      head += chunk;
      const line = head.indexOf("\n");
      if (line >= 0) {
        clearTimeout(timer);
        resolve(head.slice(0, line));
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`the launcher ended with ${code}: ${errors}`));
    });
  });
  return {
    url,
    dataDir,
    minecraftDir,
    child,
    send(line) {
      child.stdin.write(line + "\n");
    },
    // Resolves once the launcher has printed this whole line.
    printed(line) {
      if (output.includes(line + "\n")) return Promise.resolve();
      return new Promise((resolve) => outputWaits.push({ line, resolve }));
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      await exited;
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}

export function launchBrowser() {
  return chromium.launch({ executablePath: chromiumPath, args: ["--lang=ko-KR"] });
}

// A page of the launcher with its console watched. Chromium reports every answer of status
// 400 as a console error; the launcher answers failed actions that way on purpose, so those
// lines are left out when they belong to an API answer that really was a 400.
export async function openPage(browser, url, { width = 1280, height = 860, hash = "", permissions = [] } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, locale: "ko-KR" });
  if (permissions.length) await context.grantPermissions(permissions, { origin: url });
  const page = await context.newPage();
  const problems = [];
  const refusedAPI = new Set();
  const actions = [];
  page.on("response", (response) => {
    if (response.status() === 400 && new URL(response.url()).pathname.startsWith("/api/")) refusedAPI.add(response.url());
  });
  page.on("request", (request) => {
    if (new URL(request.url()).pathname === "/api/action") actions.push(JSON.parse(request.postData() ?? "null"));
  });
  page.on("console", (message) => {
    if (message.type() !== "error") return;
    const where = message.location()?.url ?? "";
    if (message.text().startsWith("Failed to load resource: the server responded with a status of 400") && refusedAPI.has(where)) return;
    problems.push(`${message.type()}: ${message.text()} (${where})`);
  });
  page.on("pageerror", (error) => problems.push("page error: " + error.message));
  await page.goto(url + "/" + (hash ? "#" + hash : ""));
  await page.locator("#view[data-page]").waitFor();
  return { context, page, problems, actions };
}

export async function screenshot(page, name) {
  await mkdir(artifactsDir, { recursive: true });
  await page.screenshot({ path: path.join(artifactsDir, name + ".png"), fullPage: true });
}

// A small Fabric mod JAR: an uncompressed ZIP with one fabric.mod.json.
export function modJar(id, name, version) {
  const entryName = Buffer.from("fabric.mod.json");
  const data = Buffer.from(JSON.stringify({ schemaVersion: 1, id, name, version }));
  const crc = crc32(data);
  const local = Buffer.alloc(30);
  local.writeUInt32LE(0x04034b50, 0);
  local.writeUInt16LE(20, 4);
  local.writeUInt32LE(crc, 14);
  local.writeUInt32LE(data.length, 18);
  local.writeUInt32LE(data.length, 22);
  local.writeUInt16LE(entryName.length, 26);
  const central = Buffer.alloc(46);
  central.writeUInt32LE(0x02014b50, 0);
  central.writeUInt16LE(20, 4);
  central.writeUInt16LE(20, 6);
  central.writeUInt32LE(crc, 16);
  central.writeUInt32LE(data.length, 20);
  central.writeUInt32LE(data.length, 24);
  central.writeUInt16LE(entryName.length, 28);
  const centralAt = local.length + entryName.length + data.length;
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(1, 8);
  end.writeUInt16LE(1, 10);
  end.writeUInt32LE(central.length + entryName.length, 12);
  end.writeUInt32LE(centralAt, 16);
  return Buffer.concat([local, entryName, data, central, entryName, end]);
}

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; bit++) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

export async function writeJSONFile(file, value) {
  await mkdir(path.dirname(file), { recursive: true });
  await writeFile(file, JSON.stringify(value, null, 2) + "\n");
}

// The page's eight pages in the order of the navigation, each with its link's label.
export const PAGES = [
  ["home", "플레이"],
  ["profiles", "설치"],
  ["mods", "내 모드"],
  ["discover", "모드 둘러보기"],
  ["servers", "서버"],
  ["logs", "게임 로그"],
  ["crash", "크래시 분석"],
  ["settings", "설정"],
];

let browser;
// One Chromium serves all the tests of a file: each file that opens pages calls this once at its
// top, so the browser starts before the file's first test and closes after its last.
export function useBrowser() {
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });
}

// Browser contexts opened during one test, closed before its launcher stops so that no poll
// of the page outlives the launcher it talks to.
const contexts = [];

export async function open(url, options) {
  const opened = await openPage(browser, url, options);
  contexts.push(opened.context);
  return opened;
}

// A context of its own in the test's browser (another site, say), closed with the others.
export async function openContext(options) {
  const context = await browser.newContext(options);
  contexts.push(context);
  return context;
}

export async function withLauncher(options, body) {
  const launcher = await startLauncher(options);
  try {
    return await body(launcher);
  } finally {
    for (const context of contexts.splice(0)) await context.close();
    await launcher.stop();
  }
}

// The launcher's state view, read the way the page reads it.
export async function launcherState(launcher) {
  const page = await (await fetch(launcher.url + "/")).text();
  const token = /name="kestro-token" content="([0-9a-f]{64})"/.exec(page)[1];
  const reply = await fetch(launcher.url + "/api/state", { headers: { "X-Kestro-Token": token } });
  assert.equal(reply.status, 200);
  return reply.json();
}

export function noProblems(problems) {
  assert.deepEqual(problems, [], "the console stays free of errors");
}

// The launcher's real state and status replies with the job or the account replaced; a getter
// returns what to put in, so a test can change it while the page polls.
export async function replaceInReplies(context, url, key, value) {
  for (const route of ["/api/state", "/api/status"]) {
    await context.route(url + route, async (intercepted) => {
      try {
        const response = await intercepted.fetch();
        const body = await response.json();
        await intercepted.fulfill({ response, json: { ...body, [key]: value() } });
      } catch {
        await intercepted.abort().catch(() => {});
      }
    });
  }
}

// A data folder with a bit of everything and long Korean names, so the pages have content.
export async function prepareFullData(dataDir) {
  await writeJSONFile(path.join(dataDir, "profiles.json"), [
    { id: "custom-1", name: "친구들과 함께하는 아주 긴 이름의 야생 서버 프로필", game: "1.20.1", kind: "fabric", ram: 6 },
    { id: "custom-2", name: "Forge 모드팩", game: "1.20.1", kind: "forge", ram: 8 },
  ]);
  await writeJSONFile(path.join(dataDir, "servers.json"), [
    { id: "s1", name: "우리 동네 야생 서버", address: "play.example.com:25565", profile: "client" },
    { id: "s2", name: "마흔 글자에 가까운 아주 긴 서버 이름을 붙인 미니게임 서버입니다", address: "a-very-long-host-name-for-testing.minecraft-servers.example.net:25565", profile: "custom-1" },
  ]);
  await writeJSONFile(path.join(dataDir, "play-time", "custom-1.json"), { seconds: 11545, lastPlayed: "2026-12-31T23:40:00+09:00" });
  await writeJSONFile(path.join(dataDir, "crash-analysis", "client.json"), {
    cause: "모드 두 개가 같은 기능을 바꾸려고 해서 게임이 시작되지 못했어요.",
    suggestion: "아래 모드를 끄거나 이 버전에 맞는 판으로 바꿔 보세요.",
    mods: ["sodium", "examplemod"],
    source: "kestro-launch.log · logs/latest.log",
    time: "2026-03-01T12:00:00+09:00",
    findings: [
      {
        kind: "mixin-failed",
        mods: [{ id: "examplemod", name: "한국어 이름이 조금 긴 예시 모드", file: "local-example.jar" }, { id: "sodium", name: "Sodium", file: "modrinth-BBBBBBBB.jar" }],
        subject: "net.minecraft.client.render.chunk.ChunkBuilder$BuiltChunk$RebuildTask",
        cause: "한국어 이름이 조금 긴 예시 모드의 믹스인을 적용하지 못했어요 (examplemod.mixins.json). 대상은 Sodium의 코드예요.",
        fix: "examplemod와(과) sodium의 버전이 서로 맞는지 확인하고, 안 되면 한국어 이름이 조금 긴 예시 모드를 꺼 보세요.",
        evidence: [{ log: "logs/latest.log", line: 1234, text: "Mixin apply for mod examplemod failed examplemod.mixins.json:client.ChunkBuilderMixin from mod examplemod -> net.minecraft.client.render.chunk.ChunkBuilder$BuiltChunk$RebuildTask: org.spongepowered.asm.mixin.injection.throwables.InvalidInjectionException" }],
        confidence: "high",
      },
    ],
    changes: {
      since: "2026-02-28T21:00:00+09:00",
      mods: [{ change: "added", id: "example", name: "한국어 이름이 조금 긴 예시 모드", file: "local-example.jar" }],
      other: [{ what: "memory", from: "4GB", to: "6GB" }],
    },
  });
  const mods = path.join(dataDir, "instances", "client", "mods");
  await mkdir(mods, { recursive: true });
  await writeFile(path.join(mods, "local-example.jar"), modJar("example", "한국어 이름이 조금 긴 예시 모드", "1.2.0+mc1.21.11"));
  await writeFile(path.join(mods, "local-second.jar.disabled"), modJar("second", "Second Mod", "3.0.0"));
  // Found again among the discover page's results, where it reads as installed and off.
  await writeFile(path.join(mods, "modrinth-TRA1LBA5.jar.disabled"), modJar("trail-base", "Trail Base", "1.0.0"));
  // A short log of every level, whose lines fit the log view even at the narrowest width.
  await writeFile(
    path.join(dataDir, "instances", "client", "kestro-launch.log"),
    "[12:00:00] [main/INFO]: 시작\n[12:00:01] [main/WARN]: 느림\n[12:00:02] [main/ERROR]: 실패\n\tat a.B(B.java:1)\n[12:00:03] [main/DEBUG]: 세부\n",
  );
  // A profile deleted a moment ago, in the trash of the install page.
  const deleted = path.join(dataDir, "trash", "custom-3-1767225600");
  await writeJSONFile(path.join(deleted, "kestro-trash.json"), {
    profile: { id: "custom-3", name: "지난주에 지운 아주 긴 이름의 건축 프로필", game: "1.21.1", kind: "fabric", ram: 4 },
    deleted: new Date().toISOString(),
  });
}

// A game that crashed, as the job of the launcher's state says it.
export const CRASHED = { profile: "vanilla", phase: "crash", detail: "게임이 오류로 종료됐어요 (exit status 1). 크래시 분석에서 원인 후보를 확인해 주세요.", done: 2900, total: 2900 };
