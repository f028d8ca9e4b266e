// What the browser tests share: starting the launcher binary on a throwaway data folder,
// opening its page in the system Chromium, watching the console, the ways to move and act on the
// page and wait for what follows, and small file helpers.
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
    let text = "";
    const timer = setTimeout(() => reject(new Error("the launcher printed no URL: " + errors)), 20000);
    child.stdout.on("data", (chunk) => {
      text += chunk;
      const line = text.indexOf("\n");
      if (line >= 0) {
        clearTimeout(timer);
        resolve(text.slice(0, line));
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
