// The launcher's page in a real browser: searching Modrinth and installing from it.
import assert from "node:assert/strict";
import { readdir } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";

import {
  act,
  eventually,
  goTo,
  launcherWithFakesPath,
  noProblems,
  open,
  screenshot,
  text,
  useBrowser,
  waitForText,
  withLauncher,
} from "./harness.mjs";

useBrowser();

describe("Modrinth discovery", () => {
  // The launcher with fakes serves a small catalog for 1.21.11, the version of the client
  // profile the page selects first: Trail Maps requires Trail Core, which requires Trail Base,
  // and Sodium, which the client runtime carries.
  test("a search shows rows, and installing a mod writes it with its dependencies", async () => {
    await withLauncher({ binary: launcherWithFakesPath }, async (launcher) => {
      const { page, problems, actions } = await open(launcher.url, { hash: "discover" });
      const searches = [];
      page.on("request", (r) => {
        if (new URL(r.url()).pathname === "/api/modrinth") searches.push(Object.fromEntries(new URL(r.url()).searchParams));
      });
      await eventually(async () => (await page.locator("#results .result").count()) === 4, "four results");
      assert.deepEqual(await page.locator("#results .result strong").allTextContents(), ["Trail Maps", "Trail Core", "Trail Base", "Server Tools"]);
      assert.equal(await text(page, "#results .result .description"), "지나온 길을 지도에 남겨요.");
      assert.equal(await text(page, "#results .result .muted"), "kestro-test · 다운로드 123.5만");

      await page.fill('#search-form [name="q"]', "BASE");
      await page.press('#search-form [name="q"]', "Enter");
      await eventually(async () => (await page.locator("#results .result").count()) === 1, "one result for the query");
      assert.equal(await text(page, "#results .result strong"), "Trail Base");
      assert.deepEqual(searches.at(-1), { id: "client", q: "BASE", type: "mod" });
      await page.fill('#search-form [name="q"]', "없는 모드");
      await page.press('#search-form [name="q"]', "Enter");
      await waitForText(page, "#results .empty", "이 버전에 맞는 모드를 찾지 못했어요.");
      await page.fill('#search-form [name="q"]', "trail");
      await page.press('#search-form [name="q"]', "Enter");
      await eventually(async () => (await page.locator("#results .result").count()) === 3, "three results for trail");

      await act(page, () => page.click('#results [data-action="mod-discover-install"][data-item="TRAILMAP"]'), "Trail Maps와 필수 모드 2개를 설치했어요.");
      assert.deepEqual(actions.at(-1), { action: "mod-discover-install", id: "client", item: "TRAILMAP", projectType: "mod" });
      const folder = path.join(launcher.dataDir, "instances", "client", "mods");
      assert.deepEqual((await readdir(folder)).sort(), ["modrinth-TRA1LBA5.jar", "modrinth-TRA1LC0R.jar", "modrinth-TRAILMAP.jar"]);
      // Every installed project reads "설치됨" now, without a new search.
      assert.deepEqual(await page.locator("#results .item-actions").allTextContents(), ["설치됨", "설치됨", "설치됨"]);
      await screenshot(page, "discover-installed-1280");

      // A server-only mod is refused with the launcher's reason, and nothing is written.
      await page.fill('#search-form [name="q"]', "");
      await page.press('#search-form [name="q"]', "Enter");
      await page.locator('#results [data-action="mod-discover-install"][data-item="SERVERON"]').waitFor();
      await act(page, () => page.click('#results [data-action="mod-discover-install"][data-item="SERVERON"]'), "클라이언트에 설치할 수 없는 모드예요 (Server Tools 1.0.0).", "error");
      assert.equal((await readdir(folder)).length, 3);

      // The mods page lists what was installed.
      await goTo(page, "mods");
      const listed = await page.locator("#view .item strong").allTextContents();
      for (const name of ["Trail Maps", "Trail Core", "Trail Base"]) assert.ok(listed.includes(name), name);
      // Switched off there, a mod still reads as installed here, and offers no install: the
      // launcher refuses one that is in the folder but off.
      await act(page, () => page.click('[data-action="mod-toggle"][data-item="modrinth-TRA1LBA5.jar"]'), "모드 설정을 저장했어요.");
      await goTo(page, "discover");
      assert.deepEqual(await page.locator("#results .result strong").allTextContents(), ["Trail Maps", "Trail Core", "Trail Base", "Server Tools"]);
      assert.deepEqual(await page.locator("#results .item-actions").allTextContents(), ["설치됨", "설치됨", "설치됨 · 꺼짐", "설치"]);
      noProblems(problems);
    });
  });
});
