// The launcher's page in a real browser: updating every mod of a profile.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";

import {
  act,
  eventually,
  launcherWithFakesPath,
  noProblems,
  open,
  screenshot,
  text,
  useBrowser,
  waitForText,
  withLauncher,
  writeJSONFile,
} from "./harness.mjs";
import { controlsOf, nameProblems, contrastProblems, hiddenLabelProblems } from "./probes.mjs";

useBrowser();

describe("updates of every mod", () => {
  async function prepare(dataDir) {
    await writeJSONFile(path.join(dataDir, "profiles.json"), [{ id: "custom-1", name: "모드 프로필", game: "1.20.1", kind: "fabric", ram: 4 }]);
  }

  // The page's own action path, as a button would run it: discovery installs from its own page.
  async function pageAction(page, name, extra) {
    await page.evaluate(([action, fields]) => import("/modules/actions.js").then((m) => m.runAction(action, fields)), [name, extra]);
  }

  // The controls of what the mods page shows now pass the accessibility pass at each width.
  async function accessible(page, what) {
    for (const width of [1280, 700, 400]) {
      await page.setViewportSize({ width, height: 900 });
      const controls = controlsOf(await page.locator("body").ariaSnapshot());
      assert.deepEqual(nameProblems(controls), [], `names of ${what} at ${width}`);
      assert.deepEqual(await page.evaluate(hiddenLabelProblems), [], `visible words of ${what} at ${width}`);
      assert.deepEqual(await page.evaluate(contrastProblems), [], `contrast of ${what} at ${width}`);
    }
    await page.setViewportSize({ width: 1280, height: 860 });
  }

  test("the whole folder is checked at once, a held mod stays, the plan comes before the update, the batch rolls back, and a resource pack updates", async () => {
    await withLauncher({ binary: launcherWithFakesPath, prepare }, async (launcher) => {
      const { page, problems, actions } = await open(launcher.url, { hash: "mods" });
      const modsDir = path.join(launcher.dataDir, "instances", "custom-1", "mods");
      const lantern = path.join(modsDir, "modrinth-LaNtErN1.jar");
      const holdFast = path.join(modsDir, "modrinth-HoLdMoD1.jar");
      await page.selectOption('[data-select="profile"]', "custom-1");
      await waitForText(page, "#view .empty", "설치한 모드가 없어요.");
      await act(page, () => pageAction(page, "mod-discover-install", { item: "LaNtErN1" }), "Lantern 설치를 완료했어요.");
      await act(page, () => pageAction(page, "mod-discover-install", { item: "HoLdMoD1" }), "Hold Fast 설치를 완료했어요.");
      await act(page, () => pageAction(page, "mod-discover-install", { item: "PaCkUpD1", projectType: "resourcepack" }), "리소스팩을 설치했어요. 게임의 리소스팩 메뉴에서 활성화할 수 있어요.");
      const lanternBefore = await readFile(lantern);
      const holdFastBefore = await readFile(holdFast);
      const pack = path.join(launcher.dataDir, "instances", "custom-1", "resourcepacks", "modrinth-PaCkUpD1.zip");
      const packBefore = await readFile(pack);
      await waitForText(page, ".packs .item strong", "modrinth-PaCkUpD1.zip");

      // Held: the row says so, its switch is pressed, and the choice is kept in the data folder.
      const hold = page.locator('[data-action="mod-hold"][data-item="modrinth-HoLdMoD1.jar"]');
      await act(page, () => hold.click(), "Hold Fast를 지금 버전으로 고정했어요.");
      assert.deepEqual(actions.at(-1), { action: "mod-hold", id: "custom-1", item: "modrinth-HoLdMoD1.jar", enabled: true });
      await page.locator('[data-action="mod-hold"][data-item="modrinth-HoLdMoD1.jar"][aria-pressed="true"]').waitFor();
      const heldRow = page.locator("#view .item", { has: hold });
      assert.match(await heldRow.locator(".mod-update-note").textContent(), /고정됨/);
      const holds = JSON.parse(await readFile(path.join(launcher.dataDir, "mod-holds", "custom-1.json"), "utf8"));
      assert.deepEqual(holds, { mods: { holdfast: { held: true, beta: false } } });

      // Nothing newer yet; then Modrinth publishes Lantern 1.1.0 (and a beta after it) and Hold
      // Fast 1.1.0.
      await act(page, () => page.click('[data-action="mod-update-check"]'), "모든 모드가 최신 버전이에요.");
      assert.equal(await page.locator('[data-action="mod-plan-open"]').count(), 0);
      launcher.send("mod-updates-release");
      await eventually(async () => {
        await page.click('[data-action="mod-update-check"]');
        await page.locator('[data-action="mod-update-check"]:enabled').waitFor();
        return (await text(page, "#notice")) === "업데이트 1개를 찾았어요.";
      }, "the update is found");
      assert.deepEqual(actions.at(-1), { action: "mod-update-check", id: "custom-1" });
      const lanternRow = page.locator("#view .item", { has: page.locator('[data-item="modrinth-LaNtErN1.jar"]') });
      assert.equal(await lanternRow.locator(".update-step").textContent(), "1.0.0 → 1.1.0", "a release, not the beta after it");
      assert.equal(await heldRow.locator(".update-step").count(), 0, "the held mod is not offered");

      // The changelog only when asked for.
      await page.click('[data-action="mod-changelog"][data-item="LaNtV110"]');
      await lanternRow.locator(".changelog").waitFor();
      assert.deepEqual(actions.at(-1), { action: "mod-changelog", id: "custom-1", item: "LaNtV110" });

      // The plan first, with its heading in focus; nothing is written yet.
      await page.click('[data-action="mod-plan-open"]');
      await page.locator(".mod-plan").waitFor();
      assert.equal(await page.evaluate(() => document.activeElement.id), "mod-plan-title");
      assert.deepEqual(await page.locator(".mod-plan .plan-step").allTextContents(), ["Lantern 1.0.0 → 1.1.0"]);
      assert.equal(await text(page, ".mod-plan .plan-held"), "고정한 모드 1개는 그대로 둬요.");
      assert.deepEqual(await readFile(lantern), lanternBefore);
      await screenshot(page, "mods-update-plan-1280");
      await accessible(page, "the update plan");
      const planId = await page.getAttribute('[data-action="mod-update-all"]', "data-item");
      assert.match(planId, /^[0-9a-f]{16}$/);

      await act(page, () => page.click('[data-action="mod-update-all"]'), "모드 1개를 업데이트했어요.");
      assert.deepEqual(actions.at(-1), { action: "mod-update-all", id: "custom-1", item: planId });
      assert.equal(await page.locator(".mod-plan").count(), 0);
      assert.notDeepEqual(await readFile(lantern), lanternBefore);
      assert.deepEqual(await readFile(holdFast), holdFastBefore, "the held mod is not changed");
      assert.deepEqual(await readFile(path.join(launcher.dataDir, "mod-backups", "custom-1", "updated", "modrinth-LaNtErN1.jar")), lanternBefore);
      await page.locator('[data-action="mod-update-rollback"][data-item="modrinth-LaNtErN1.jar"]').waitFor();
      await accessible(page, "the mods after an update");

      // The whole batch back in one action.
      await act(page, () => page.click('[data-action="mod-update-rollback-all"]'), "모드 1개를 업데이트 전 버전으로 되돌렸어요.");
      assert.deepEqual(await readFile(lantern), lanternBefore);
      assert.equal(await page.locator('[data-action="mod-update-rollback-all"]').count(), 0);
      assert.equal(await page.locator('[data-action="mod-update-rollback"]').count(), 0);

      // The resource pack: where it comes from, its version and its newer release, then the
      // update and the way back.
      await act(page, () => page.click('[data-action="pack-check"]'), "리소스팩 업데이트 1개를 찾았어요.");
      assert.equal(await text(page, ".packs .pack-note"), `${Math.max(1, Math.round(packBefore.length / 1024))} KiB · Modrinth 1.0 · 새 버전 1.1`);
      await accessible(page, "the resource packs");
      await act(page, () => page.click('[data-action="pack-update"][data-item="modrinth-PaCkUpD1.zip"]'), "리소스팩을 1.1 버전으로 업데이트했어요.");
      assert.notDeepEqual(await readFile(pack), packBefore);
      await act(page, () => page.click('[data-action="pack-rollback"][data-item="modrinth-PaCkUpD1.zip"]'), "리소스팩을 이전 버전으로 되돌렸어요.");
      assert.deepEqual(await readFile(pack), packBefore);
      noProblems(problems);
    });
  });
});
