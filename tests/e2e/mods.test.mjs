// The launcher's page in a real browser: importing mods, and the mods and resource packs the
// launcher manages.
import assert from "node:assert/strict";
import { readFile, readdir } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";

import {
  act,
  eventually,
  goTo,
  launcherWithFakesPath,
  modJar,
  noProblems,
  open,
  text,
  useBrowser,
  waitForNotice,
  waitForText,
  withLauncher,
  writeJSONFile,
} from "./harness.mjs";

useBrowser();

describe("the page", () => {
  test("mods: a JAR is imported after the .jar check, switched off, and listed", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, problems, actions } = await open(launcher.url, { hash: "mods" });
      await waitForText(page, "#view .empty", "설치한 모드가 없어요.");
      let chooser = page.waitForEvent("filechooser");
      await page.click('[data-action="import"]');
      await act(page, async () => (await chooser).setFiles({ name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("hello") }), "Fabric 모드의 .jar 파일을 선택해 주세요.", "error");

      const uploads = [];
      page.on("request", (r) => {
        if (new URL(r.url()).pathname === "/api/import") uploads.push(new URL(r.url()).searchParams.get("id"));
      });
      chooser = page.waitForEvent("filechooser");
      await page.click('[data-action="import"]');
      const jar = { name: "Example.JAR", mimeType: "application/java-archive", buffer: modJar("example", "예시 모드", "1.2.0") };
      await act(page, async () => (await chooser).setFiles(jar), "예시 모드 모드를 추가했어요.");
      assert.deepEqual(uploads, ["client"]);
      assert.equal(await text(page, "#view .item strong"), "예시 모드");
      assert.equal(await text(page, "#view .item .muted"), "1.2.0");
      assert.equal(await text(page, '[data-action="mod-toggle"]'), "켜짐");
      await page.click('[data-action="mod-toggle"]');
      await waitForText(page, '[data-action="mod-toggle"]', "꺼짐");
      assert.deepEqual(actions.at(-1), { action: "mod-toggle", id: "client", item: "local-example.jar", enabled: false });
      const files = await readdir(path.join(launcher.dataDir, "instances", "client", "mods"));
      assert.ok(files.includes("local-example.jar.disabled"), files.join(", "));

      await page.selectOption('[data-select="profile"]', "vanilla");
      await waitForText(page, "#view .empty", "모드를 사용하려면 Fabric 프로필을 선택하세요.");
      noProblems(problems);
    });
  });

});

describe("managed mods and resource packs", () => {
  // A Fabric profile of a version whose client runtime carries no Sodium, so Sodium is the
  // player's to install.
  async function prepare(dataDir) {
    await writeJSONFile(path.join(dataDir, "profiles.json"), [{ id: "custom-1", name: "모드 프로필", game: "1.20.1", kind: "fabric", ram: 4 }]);
  }

  // Runs an action through the page's own action path, as a button would: the mods page has no
  // button for installing a managed mod.
  async function pageAction(page, name, extra) {
    await page.evaluate(([action, fields]) => import("/modules/actions.js").then((m) => m.runAction(action, fields)), [name, extra]);
  }

  test("Sodium is installed, updated and rolled back, and a resource pack goes to the vanilla profile", async () => {
    await withLauncher({ binary: launcherWithFakesPath, prepare }, async (launcher) => {
      const { page, context, problems, actions } = await open(launcher.url, { hash: "mods" });
      const modsDir = path.join(launcher.dataDir, "instances", "custom-1", "mods");
      const backup = path.join(launcher.dataDir, "mod-backups", "custom-1", "sodium.jar");
      const exists = (file) => readFile(file).then(() => true, () => false);

      // With no managed mod the check asks nothing and says so.
      await waitForText(page, "#view .empty", "설치한 모드가 없어요.");
      await act(page, () => page.click('[data-action="mod-updates"]'), "업데이트할 관리 모드가 없어요.");
      assert.equal(await page.locator('[data-action="mod-updates"]').isEnabled(), true);

      // The selector redraws the page at once, for the other profile.
      await page.selectOption('[data-select="profile"]', "custom-1");
      assert.equal(await page.inputValue('#view [data-select="profile"]'), "custom-1");
      assert.equal(await text(page, "#view .empty"), "설치한 모드가 없어요.");
      await act(page, () => pageAction(page, "mod-install", { item: "lithium" }), "지원되는 Fabric 모드를 선택해 주세요.", "error");
      await act(page, () => pageAction(page, "mod-install", { item: "sodium" }), "Sodium 0.5.0 설치를 완료했어요.");
      assert.equal(await text(page, "#view .item strong"), "Sodium");
      assert.equal(await text(page, "#view .item .muted"), "0.5.0");
      const first = await readFile(path.join(modsDir, "sodium.jar"));

      await act(page, () => page.click('[data-action="mod-updates"]'), "관리 중인 모드가 최신 버전이에요.");
      assert.equal(await page.locator('[data-action="mod-update"]').count(), 0);
      // Modrinth releases 0.6.0; the fake takes the news from its standard input in its own time.
      launcher.send("sodium-update");
      // The click turns the button off at once, so its coming back on is the end of that check.
      await eventually(async () => {
        await page.click('[data-action="mod-updates"]');
        await page.locator('[data-action="mod-updates"]:enabled').waitFor();
        return (await text(page, "#notice")) === "업데이트 1개를 찾았어요.";
      }, "the update is found");
      assert.equal(await text(page, "#view .item .muted"), "0.5.0 · 업데이트 0.6.0");
      assert.deepEqual(actions.at(-1), { action: "mod-updates", id: "custom-1" });

      await act(page, () => page.click('[data-action="mod-update"]'), "Sodium 0.6.0 설치를 완료했어요.");
      assert.deepEqual(actions.at(-1), { action: "mod-update", id: "custom-1", item: "sodium" });
      assert.equal(await text(page, "#view .item .muted"), "0.6.0");
      assert.equal(await page.locator('[data-action="mod-update"]').count(), 0, "the update is no longer offered");
      assert.notDeepEqual(await readFile(path.join(modsDir, "sodium.jar")), first);
      assert.deepEqual(await readFile(backup), first);

      await act(page, () => page.click('[data-action="mod-rollback"]'), "Sodium 이전 버전으로 되돌렸어요.");
      assert.deepEqual(actions.at(-1), { action: "mod-rollback", id: "custom-1", item: "sodium" });
      assert.equal(await text(page, "#view .item .muted"), "0.5.0");
      assert.equal(await page.locator('[data-action="mod-rollback"]').count(), 0, "one step back only");
      assert.deepEqual(await readFile(path.join(modsDir, "sodium.jar")), first);
      assert.equal(await exists(backup), false);
      // Checking again offers the update once more.
      await act(page, () => page.click('[data-action="mod-updates"]'), "업데이트 1개를 찾았어요.");
      assert.equal(await text(page, "#view .item .muted"), "0.5.0 · 업데이트 0.6.0");

      // The resource pack: the search's answer is played here, the install is the launcher's.
      await context.route(/\/api\/modrinth\?/, (route) =>
        route.fulfill({ json: [{ project_id: "PaCk0001", title: "테스트 리소스팩", description: "돌 텍스처", author: "tester", downloads: 4321 }] }),
      );
      await goTo(page, "discover");
      await page.selectOption('[data-select="profile"]', "vanilla");
      await page.click('[data-action="market-resourcepack"]');
      await page.locator("#results .result").first().waitFor();
      await act(page, () => page.click('#results [data-action="mod-discover-install"]'), "리소스팩을 설치했어요. 게임의 리소스팩 메뉴에서 활성화할 수 있어요.");
      assert.deepEqual(actions.at(-1), { action: "mod-discover-install", id: "vanilla", item: "PaCk0001", projectType: "resourcepack" });
      const installed = await readFile(path.join(launcher.dataDir, "instances", "vanilla", "resourcepacks", "modrinth-PaCk0001.zip"));
      assert.equal(installed.subarray(0, 4).toString("latin1"), "PK\x03\x04");

      // A pack whose file never arrives: the download is cancelled from its notice while the
      // install still holds the launcher.
      await context.unroute(/\/api\/modrinth\?/);
      await context.route(/\/api\/modrinth\?/, (route) =>
        route.fulfill({ json: [{ project_id: "SLoWPaCK", title: "느린 리소스팩", description: "오지 않는 파일", author: "tester", downloads: 1 }] }),
      );
      await page.fill('#search-form [name="q"]', "느린");
      await page.press('#search-form [name="q"]', "Enter");
      await page.locator('#results [data-action="mod-discover-install"][data-item="SLoWPaCK"]').waitFor();
      await page.click('#results [data-action="mod-discover-install"][data-item="SLoWPaCK"]');
      const cancel = page.locator("#notice [data-notice-cancel]");
      await cancel.waitFor();
      assert.equal(await cancel.isDisabled(), false, "the cancel button stays usable while the action runs");
      await launcher.printed("held: slow-pack.zip");
      await cancel.click();
      await waitForNotice(page, "다운로드를 취소했어요.", "error");
      assert.deepEqual(actions.at(-1), { action: "cancel-download", id: "vanilla" });
      assert.equal(await exists(path.join(launcher.dataDir, "instances", "vanilla", "resourcepacks", "modrinth-SLoWPaCK.zip")), false);
      assert.equal(await page.locator('#results [data-action="mod-discover-install"]').first().isDisabled(), false);
      noProblems(problems);
    });
  });
});
