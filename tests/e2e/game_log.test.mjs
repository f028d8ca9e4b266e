// The launcher's page in a real browser: the game log.
import assert from "node:assert/strict";
import { appendFile, readFile, writeFile, mkdir } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

import {
  act,
  eventually,
  noProblems,
  open,
  reload,
  replaceInReplies,
  text,
  useBrowser,
  waitForText,
  withLauncher,
} from "./harness.mjs";

useBrowser();

// The game's logs as the page shows them. The launcher serves them redacted in capped ranges;
// the page holds the rows and draws only the lines in view.
describe("the game log", () => {
  const fixtures = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "fixtures", "logs");
  const LINES = 200000;
  const lineOf = (i) => {
    if (i === 5) return `[12:00:00] [main/INFO]: Launching with --accessToken secret-abc-123 --userType msa`;
    if (i === 77777) return `[12:00:00] [Render thread/INFO]: 바늘 찾기 77777`;
    if (i % 1000 === 999) return `[12:00:01] [Render thread/ERROR]: Could not read C:\\Users\\jane\\AppData\\Roaming\\x${i}.json`;
    if (i % 500 === 0) return `[12:00:02] [Worker-Main-1/WARN]: slow tick ${i}`;
    return `[12:00:03] [Render thread/INFO]: line ${i}`;
  };
  const lineCount = (page) => page.locator(".log-line").count();
  const shownTexts = (page) => page.locator(".log-line").allTextContents();

  test("a 200,000-line log scrolls with a few hundred lines drawn, is searched, filtered and copied redacted", async () => {
    const prepare = async (dataDir) => {
      const lines = [];
      for (let i = 0; i < LINES; i++) lines.push(lineOf(i));
      const folder = path.join(dataDir, "instances", "client");
      await mkdir(folder, { recursive: true });
      await writeFile(path.join(folder, "kestro-launch.log"), lines.join("\n") + "\n");
    };
    await withLauncher({ prepare }, async (launcher) => {
      const { page, problems } = await open(launcher.url, { hash: "logs", permissions: ["clipboard-read", "clipboard-write"] });
      await eventually(async () => (await text(page, ".log-status")) === "200,000줄", "the whole log read", 60000);
      const scroller = page.locator(".log-scroll");
      // At the start, then at the end: the lines there are drawn, and only a window of them.
      await scroller.evaluate((element) => {
        element.scrollTop = 0;
      });
      await page.locator(".log-line", { hasText: "[12:00:03] [Render thread/INFO]: line 1" }).first().waitFor();
      assert.ok((await lineCount(page)) <= 300, `${await lineCount(page)} lines drawn at the start`);
      await scroller.evaluate((element) => {
        element.scrollTop = element.scrollHeight;
      });
      await page.locator(".log-line", { hasText: "line 199998" }).waitFor();
      assert.ok((await lineCount(page)) <= 300, `${await lineCount(page)} lines drawn at the end`);
      assert.ok((await shownTexts(page)).includes("[12:00:01] [Render thread/ERROR]: Could not read C:\\Users\\<사용자>\\AppData\\Roaming\\x199999.json"));

      // Search: a hit far from the end is brought into view and highlighted.
      await page.fill(".log-search", "바늘 찾기 77777");
      await waitForText(page, ".log-count", "1 / 1");
      await waitForText(page, ".log-line.current-match mark.current", "바늘 찾기 77777");
      await page.fill(".log-search", "users");
      await waitForText(page, ".log-count", "1 / 200");
      await page.click("text=다음 결과");
      await waitForText(page, ".log-count", "2 / 200");
      await waitForText(page, ".log-line.current-match", "[12:00:01] [Render thread/ERROR]: Could not read C:\\Users\\<사용자>\\AppData\\Roaming\\x1999.json");
      await page.click("text=이전 결과");
      await page.click("text=이전 결과");
      await waitForText(page, ".log-count", "200 / 200");
      await waitForText(page, ".log-line.current-match", "[12:00:01] [Render thread/ERROR]: Could not read C:\\Users\\<사용자>\\AppData\\Roaming\\x199999.json");
      assert.ok((await lineCount(page)) <= 300);

      // The level filter: without 정보 only warnings and errors, without 경고 only errors.
      await page.fill(".log-search", "");
      await page.getByRole("button", { name: "정보", exact: true }).click();
      await eventually(async () => (await page.locator(".log-line.level-info").count()) === 0 && (await lineCount(page)) > 0, "only warnings and errors");
      assert.ok((await page.locator(".log-line.level-warn").count()) > 0);
      await page.getByRole("button", { name: "경고", exact: true }).click();
      await eventually(async () => (await page.locator(".log-line:not(.level-error)").count()) === 0 && (await lineCount(page)) > 0, "only errors");
      assert.equal(await page.getByRole("button", { name: "경고", exact: true }).getAttribute("aria-pressed"), "false");
      await page.getByRole("button", { name: "정보", exact: true }).click();
      await page.getByRole("button", { name: "경고", exact: true }).click();
      await eventually(async () => (await page.locator(".log-line.level-info").count()) > 0, "every level again");

      // Copy all: the whole log, as the launcher redacted it, line for line.
      await act(page, () => page.click("text=전체 복사"), "로그를 복사했어요.");
      const copied = await page.evaluate(() => navigator.clipboard.readText());
      const copiedLines = copied.split("\n");
      assert.equal(copiedLines.length, LINES + 1);
      assert.equal(copiedLines[0], lineOf(0));
      assert.equal(copiedLines[5], "[12:00:00] [main/INFO]: Launching with --accessToken <숨김> --userType msa");
      assert.equal(copiedLines[999], "[12:00:01] [Render thread/ERROR]: Could not read C:\\Users\\<사용자>\\AppData\\Roaming\\x999.json");
      assert.ok(!copied.includes("jane") && !copied.includes("secret-abc-123"));

      // Copy the selection: what is selected of the drawn lines.
      const selected = await page.evaluate(() => {
        const line = [...document.querySelectorAll(".log-line")].find((element) => element.textContent.includes("line 199998"));
        const range = document.createRange();
        range.selectNodeContents(line);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        return line.textContent;
      });
      await act(page, () => page.click("text=선택 복사"), "로그를 복사했어요.");
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), selected);
      noProblems(problems);
    });
  });

  test("a run that starts is read from the start of its new launch log, and the run before is offered", async () => {
    let folder;
    const prepare = async (dataDir) => {
      folder = path.join(dataDir, "instances", "client");
      await mkdir(folder, { recursive: true });
      await writeFile(path.join(folder, "kestro-launch.log"), "[12:00:00] [main/INFO]: 지난 실행\n");
    };
    await withLauncher({ prepare }, async (launcher) => {
      const { page, context, problems } = await open(launcher.url, { hash: "logs" });
      let job = { profile: "client", phase: "download", detail: "게임 파일 확인 및 다운로드", done: 1, total: 2 };
      await replaceInReplies(context, launcher.url, "job", () => job);
      await reload(page);
      await page.locator(".log-line", { hasText: "지난 실행" }).waitFor();
      // What the launcher does as the game starts: the last run's log is kept, and the new one
      // has grown past where the view had read before the view learns of the start.
      const lines = ["[12:00:10] [main/INFO]: 새 실행의 첫 줄"];
      for (let i = 0; i < 5; i++) lines.push(`[12:00:11] [main/INFO]: 새 실행 ${i}`);
      await writeFile(path.join(folder, "kestro-launch.previous.log"), "[12:00:00] [main/INFO]: 지난 실행\n");
      await writeFile(path.join(folder, "kestro-launch.log"), lines.join("\n") + "\n");
      job = { profile: "client", phase: "running", detail: "Minecraft가 실행 중이에요.", done: 2, total: 2 };
      await page.locator(".log-line", { hasText: "새 실행의 첫 줄" }).waitFor();
      await page.locator(".log-line", { hasText: "새 실행 4" }).waitFor();
      assert.deepEqual(await shownTexts(page), lines);
      await page.locator('.log-file option[value="kestro-launch.previous.log"]').waitFor({ state: "attached" });
      noProblems(problems);
    });
  });

  test("the view follows a log as it grows, and older logs in both layouts are picked, searched and filtered", async () => {
    const plain = await readFile(path.join(fixtures, "vanilla-1.21.5-startup.text.log"));
    const xml = await readFile(path.join(fixtures, "vanilla-1.21.5-startup.xml.log"), "utf8");
    const failing =
      '  <log4j:Event logger="fqq" timestamp="1745005160000" level="ERROR" thread="Render thread">\n' +
      "    <log4j:Message><![CDATA[Failed to load C:\\Users\\jane\\x.png]]></log4j:Message>\n" +
      "    <log4j:Throwable><![CDATA[java.io.FileNotFoundException: x.png\n\tat a.B.c(B.java:1)\n]]></log4j:Throwable>\n" +
      "  </log4j:Event>\n";
    let launchLog;
    const prepare = async (dataDir) => {
      const folder = path.join(dataDir, "instances", "client");
      launchLog = path.join(folder, "kestro-launch.log");
      await mkdir(path.join(folder, "logs"), { recursive: true });
      await writeFile(launchLog, "[12:00:00] [main/INFO]: first\n[12:00:01] [main/INFO]: second\n");
      await writeFile(path.join(folder, "logs", "latest.log"), xml + failing);
      await writeFile(path.join(folder, "logs", "2026-12-30-1.log.gz"), gzipSync(plain));
    };
    await withLauncher({ prepare }, async (launcher) => {
      const { page, problems } = await open(launcher.url, { hash: "logs" });
      await page.locator(".log-line", { hasText: "second" }).waitFor();
      assert.equal(await page.locator(".log-file").inputValue(), "kestro-launch.log");
      // Lines the game writes while the view is open come into it.
      await appendFile(launchLog, "[12:00:02] [Render thread/WARN]: 새로 쓴 줄\n");
      await waitForText(page, ".log-line.level-warn", "[12:00:02] [Render thread/WARN]: 새로 쓴 줄");

      // The game's own log in the XML layout: rows with their levels; the error's stack trace
      // goes with it through the filter.
      await page.selectOption(".log-file", "logs/latest.log");
      await page.locator(".log-line", { hasText: "Setting user: Ryexandrite" }).waitFor();
      await page.getByRole("button", { name: "정보", exact: true }).click();
      await eventually(async () => (await lineCount(page)) === 4, "the warning, the error and its stack trace");
      await page.getByRole("button", { name: "경고", exact: true }).click();
      await eventually(async () => (await lineCount(page)) === 3, "the error and its stack trace alone");
      assert.deepEqual((await shownTexts(page)).slice(1), ["java.io.FileNotFoundException: x.png", "\tat a.B.c(B.java:1)"]);
      assert.match((await shownTexts(page))[0], /^\[\d\d:\d\d:\d\d\] \[Render thread\/ERROR\]: Failed to load C:\\Users\\<사용자>\\x\.png$/);
      await page.fill(".log-search", "filenotfound");
      await waitForText(page, ".log-count", "1 / 1");
      await page.getByRole("button", { name: "정보", exact: true }).click();
      await page.getByRole("button", { name: "경고", exact: true }).click();

      // An older compressed log in the plain layout.
      await page.fill(".log-search", "atlas/gui");
      await page.selectOption(".log-file", "logs/2026-12-30-1.log.gz");
      await waitForText(page, ".log-count", "1 / 1");
      await waitForText(page, ".log-line.current-match", "[12:51:00] [Render thread/INFO]: Created: 1024x512x0 minecraft:textures/atlas/gui.png-atlas");
      await waitForText(page, ".log-status", "25줄");
      noProblems(problems);
    });
  });
});
