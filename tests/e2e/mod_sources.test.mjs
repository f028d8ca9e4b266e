// The launcher's page in a real browser: where each mod comes from and what it needs.
import assert from "node:assert/strict";
import { readFile, readdir } from "node:fs/promises";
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
import { controlsOf, nameProblems, contrastProblems, hiddenLabelProblems } from "./probes.mjs";

useBrowser();

describe("where mods come from and what they need", () => {
  // A PNG of one pixel, answering the icon the page loads from Modrinth's CDN: nothing leaves
  // loopback.
  const PIXEL = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==", "base64");

  test("the list shows each mod's source, link and icon, what it needs and what needs it; removing warns, offers the orphans and restores", async () => {
    await withLauncher({ binary: launcherWithFakesPath }, async (launcher) => {
      const { page, context, problems, actions } = await open(launcher.url, { hash: "discover" });
      const icons = [];
      await context.route("https://cdn.modrinth.com/**", (route) => {
        icons.push(route.request().url());
        return route.fulfill({ status: 200, contentType: "image/png", body: PIXEL });
      });
      await page.locator('#results [data-action="mod-discover-install"][data-item="TRAILMAP"]').waitFor();
      await act(page, () => page.click('#results [data-action="mod-discover-install"][data-item="TRAILMAP"]'), "Trail Maps와 필수 모드 2개를 설치했어요.");
      await goTo(page, "mods");
      const row = (file) => page.locator("#view .item", { has: page.locator(`[data-action="mod-toggle"][data-item="${file}"]`) });
      const maps = row("modrinth-TRAILMAP.jar");
      const core = row("modrinth-TRA1LC0R.jar");
      const base = row("modrinth-TRA1LBA5.jar");
      // Before the player asks, the list says plainly that it does not know.
      assert.equal(await maps.locator(".mod-source").textContent(), "출처 확인 전");

      await act(page, () => page.click('[data-action="mod-sources"]'), "모드 3개의 출처를 확인했어요.");
      assert.equal((await maps.locator(".mod-source").textContent()).trim(), "Modrinth · Project TRAILMAP · 1.0.0");
      assert.equal(await maps.locator(".mod-source a").getAttribute("href"), "https://modrinth.com/mod/TRAILMAP");
      await eventually(async () => icons.length > 0, "the icon asked of the CDN");
      assert.equal(await maps.locator("img.mod-icon").getAttribute("src"), "https://cdn.modrinth.com/data/TRAILMAP/icon.png");
      // Sodium is the client runtime's; the optional dependency is not a requirement.
      assert.equal(await maps.locator(".mod-links").first().textContent(), "필요한 모드: Trail Core, Sodium");
      assert.deepEqual(await core.locator(".mod-links").allTextContents(), ["필요한 모드: Trail Base", "이 모드가 필요한 모드: Trail Maps"]);

      // At each width the list names every control once, reads at 4.5:1 and starts at its heading.
      for (const width of [1280, 700, 400]) {
        await page.setViewportSize({ width, height: 900 });
        await goTo(page, "home");
        await goTo(page, "mods");
        await eventually(async () => (await page.evaluate(() => document.activeElement.tagName)) === "H1", `the focus on the heading at ${width}`);
        const controls = controlsOf(await page.locator("body").ariaSnapshot());
        for (const name of ["출처 확인", "Trail Core 삭제", "Project TRAILMAP"]) assert.ok(controls.some((c) => c.name === name), `${name} at ${width}`);
        assert.deepEqual(nameProblems(controls), [], `names at ${width}`);
        assert.deepEqual(await page.evaluate(hiddenLabelProblems), [], `visible words in the names at ${width}`);
        assert.deepEqual(await page.evaluate(contrastProblems), [], `contrast at ${width}`);
        await screenshot(page, `mods-sources-${width}`);
      }

      // A library an enabled mod needs is not removed; the launcher names who needs it.
      const folder = path.join(launcher.dataDir, "instances", "client", "mods");
      const coreBytes = await readFile(path.join(folder, "modrinth-TRA1LC0R.jar"));
      await act(page, () => core.locator('[data-action="mod-remove-ask"]').click(), "Trail Maps를 먼저 끈 뒤 Trail Core를 삭제할 수 있어요.", "error");
      assert.ok((await readdir(folder)).includes("modrinth-TRA1LC0R.jar"));

      // With Trail Maps off, removing Trail Core warns first, then offers Trail Base, which only it needed.
      await act(page, () => page.click('[data-action="mod-toggle"][data-item="modrinth-TRAILMAP.jar"]'), "모드 설정을 저장했어요.");
      await core.locator('[data-action="mod-remove-ask"]').click();
      await waitForText(page, "#confirm-title", "Trail Core 모드를 삭제할까요?");
      assert.match(await text(page, "#confirm-text"), /이 모드가 필요한 모드: Trail Maps\./);
      await page.click("#confirm-yes");
      await waitForText(page, "#confirm-title", "필요 없어진 모드도 삭제할까요?");
      assert.match(await text(page, "#confirm-text"), /Trail Core 모드만 필요로 하던 모드: Trail Base\./);
      await act(page, () => page.click("#confirm-yes"), "Trail Base 모드를 삭제했어요. 지운 모드 목록에서 되돌릴 수 있어요.");
      assert.deepEqual(actions.slice(-2), [
        { action: "mod-remove", id: "client", item: "modrinth-TRA1LC0R.jar" },
        { action: "mod-remove", id: "client", items: ["modrinth-TRA1LBA5.jar"] },
      ]);
      assert.deepEqual((await readdir(folder)).sort(), ["modrinth-TRAILMAP.jar.disabled"]);
      assert.deepEqual(await page.locator(".mod-trash .item strong").allTextContents(), ["Trail Base", "Trail Core"]);
      assert.equal(await base.count(), 0);

      // Restored, the file comes back byte for byte and the list knows it again without asking.
      await act(page, () => page.click('[data-action="mod-restore"][aria-label="Trail Core 되돌리기"]'), "Trail Core 모드를 되돌렸어요.");
      await act(page, () => page.click('[data-action="mod-restore"][aria-label="Trail Base 되돌리기"]'), "Trail Base 모드를 되돌렸어요.");
      assert.deepEqual(await readFile(path.join(folder, "modrinth-TRA1LC0R.jar")), coreBytes);
      assert.equal(await page.locator(".mod-trash").count(), 0);
      assert.equal((await core.locator(".mod-source").textContent()).trim(), "Modrinth · Project TRA1LC0R · 1.0.0");

      // Switching Trail Maps on while Trail Core is off asks to switch it on too.
      await act(page, () => page.click('[data-action="mod-toggle"][data-item="modrinth-TRA1LC0R.jar"]'), "모드 설정을 저장했어요.");
      await page.click('[data-action="mod-toggle"][data-item="modrinth-TRAILMAP.jar.disabled"]');
      await waitForText(page, "#confirm-title", "Trail Maps 모드를 켤까요?");
      assert.equal(await text(page, "#confirm-text"), "이 모드에 필요한 모드가 꺼져 있어요: Trail Core. 함께 켤까요?");
      await act(page, () => page.click("#confirm-yes"), "모드 설정을 저장했어요. Trail Core도 함께 켰어요.");
      assert.deepEqual(actions.at(-1), { action: "mod-toggle", id: "client", item: "modrinth-TRAILMAP.jar.disabled", enabled: true, withRequired: true });
      assert.deepEqual((await readdir(folder)).sort(), ["modrinth-TRA1LBA5.jar", "modrinth-TRA1LC0R.jar", "modrinth-TRAILMAP.jar"]);
      assert.ok(icons.every((url) => url === "https://cdn.modrinth.com/data/TRAILMAP/icon.png"), icons.join(", "));
      noProblems(problems);
    });
  });
});
