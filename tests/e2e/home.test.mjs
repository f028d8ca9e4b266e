// The launcher's page in a real browser: the home page, moving between pages, the chosen profile
// and play time.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  act,
  eventually,
  goTo,
  noProblems,
  open,
  PAGES,
  prepareFullData,
  reload,
  text,
  useBrowser,
  visit,
  waitForPage,
  waitForText,
  withLauncher,
} from "./harness.mjs";

useBrowser();

describe("the page", () => {
  test("first load: template values, the eight pages, the client profile and both pictures", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, problems } = await open(launcher.url);
      assert.equal(await page.title(), "Ulvo 클라이언트");
      assert.equal(await page.getAttribute("html", "lang"), "ko");
      assert.match(await page.getAttribute('meta[name="kestro-token"]', "content"), /^[0-9a-f]{64}$/);
      assert.equal(await text(page, ".rail-foot .version"), "v0.8.7");
      assert.equal(await text(page, ".brand-name small"), "LAUNCHER");
      assert.deepEqual(await page.locator("#nav a").allTextContents(), PAGES.map(([, label]) => label));
      assert.equal(await page.getAttribute('#nav a[href="#home"]', "aria-current"), "page");
      assert.equal(await text(page, ".crumbs"), "Ulvo 클라이언트/플레이");
      assert.equal(await text(page, ".hero h1"), "Ulvo 클라이언트");
      assert.equal(await text(page, ".hero-text p"), "Minecraft Java Edition / 1.21.11 · Fabric");
      assert.equal(await text(page, ".playbar-info strong"), "Ulvo 인게임 기능 포함");
      assert.equal(await text(page, ".playbar-info span"), "첫 플레이 때 필요한 파일 자동 다운로드");
      assert.equal(await text(page, '[data-action="play"]'), "▶ 플레이");
      assert.equal(await text(page, "#account-label"), "Microsoft 로그인");
      assert.equal(await text(page, "#account-avatar"), "◇");
      assert.match(await text(page, "#quick-open"), /빠른 이동\s*Ctrl K/);
      // The release list fills the version choices, newest first.
      await eventually(async () => (await page.locator('[data-select="version"] option').count()) === 66, "66 versions");
      assert.equal(await text(page, '[data-select="version"] option'), "26.3");
      // The profile selector leaves out the built-in quick profiles.
      assert.deepEqual(await page.locator('[data-select="profile"] option').evaluateAll((o) => o.map((x) => x.value)), ["client", "fabric", "vanilla"]);
      const pictures = await page.evaluate(async () =>
        Promise.all(
          [...document.querySelectorAll(".hero-art, .hero-icon, .brand-icon")].map(async (img) => {
            await img.decode().catch(() => {});
            return img.naturalWidth;
          }),
        ),
      );
      assert.equal(pictures.length, 3);
      for (const width of pictures) assert.ok(width > 0, "every picture loads");
      noProblems(problems);
    });
  });

  test("pages follow the location hash, and any other hash is the home page", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, problems } = await open(launcher.url);
      for (const [name, label] of PAGES) {
        await visit(page, launcher.url, name);
        assert.equal(await text(page, "#crumb"), label);
        assert.deepEqual(await page.locator('#nav a[aria-current="page"]').allTextContents(), [label]);
      }
      await page.goto(launcher.url + "/#nowhere");
      await waitForPage(page, "home");
      assert.equal(await text(page, "#crumb"), "플레이");
      await goTo(page, "servers");
      assert.equal(await text(page, "#crumb"), "서버");
      await page.goBack();
      await waitForPage(page, "home");
      assert.equal(await text(page, "#crumb"), "플레이");
      noProblems(problems);
    });
  });

  test("the selected profile survives a reload, and a remembered id that is gone falls back to the first profile", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, problems } = await open(launcher.url);
      await page.selectOption('[data-select="profile"]', "vanilla");
      await waitForText(page, ".hero-text p", "Minecraft Java Edition / 1.21.11 · 바닐라");
      assert.equal(await page.evaluate(() => localStorage.getItem("kestro-profile")), "vanilla");
      await reload(page);
      await waitForText(page, ".hero-text p", "Minecraft Java Edition / 1.21.11 · 바닐라");
      assert.equal(await page.inputValue('[data-select="profile"]'), "vanilla");
      // The home page's line names the level of the launcher's own client.
      assert.equal(await text(page, ".playbar-info strong"), "Ulvo 기본 HUD 포함");

      await page.evaluate(() => localStorage.setItem("kestro-profile", "custom-1"));
      await reload(page);
      await waitForText(page, ".hero-text p", "Minecraft Java Edition / 1.21.11 · Fabric");
      assert.equal(await page.inputValue('[data-select="profile"]'), "client");
      noProblems(problems);
    });
  });

  test("the quick version choice falls back to vanilla where the loader is missing, and the quick profile survives a reload", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, problems } = await open(launcher.url);
      await eventually(async () => (await page.locator('[data-select="version"] option').count()) === 66, "versions");
      const asked = [];
      page.on("request", (r) => {
        if (new URL(r.url()).pathname === "/api/profile") asked.push(new URL(r.url()).searchParams.get("id"));
      });
      await act(page, () => page.selectOption('[data-select="version"]', "1.13.1"), "선택한 버전에는 기존 로더가 없어 바닐라로 변경했어요.");
      await waitForText(page, ".hero-text p", "Minecraft Java Edition / 1.13.1 · 바닐라");
      assert.deepEqual(asked, ["quick-1.13.1"]);
      assert.equal(await page.evaluate(() => localStorage.getItem("kestro-profile")), "quick-1.13.1");
      // 1.13.1 has no Fabric or Forge build: both are offered but disabled.
      const loaders = await page.locator('[data-select="loader"] option').evaluateAll((o) => o.map((x) => [x.value, x.disabled, x.selected]));
      assert.deepEqual(loaders, [["fabric", true, false], ["forge", true, false], ["vanilla", false, true]]);
      // The active quick profile joins the profile selector.
      assert.equal(await page.inputValue('[data-select="profile"]'), "quick-1.13.1");

      await reload(page);
      await waitForText(page, ".hero-text p", "Minecraft Java Edition / 1.13.1 · 바닐라");
      assert.deepEqual(asked, ["quick-1.13.1", "quick-1.13.1"], "fetched again after the reload");

      // A loader the version has switches without the fallback notice.
      await page.locator("#notice").evaluate((n) => (n.hidden = true));
      await page.selectOption('[data-select="version"]', "1.20.1");
      await waitForText(page, ".hero-text p", "Minecraft Java Edition / 1.20.1 · 바닐라");
      await page.selectOption('[data-select="loader"]', "forge");
      await waitForText(page, ".hero-text p", "Minecraft Java Edition / 1.20.1 · Forge");
      assert.equal(await page.evaluate(() => localStorage.getItem("kestro-profile")), "quick-forge-1.20.1");
      assert.equal(await page.locator("#notice").isVisible(), false);
      noProblems(problems);
    });
  });

  test("play without an account opens the account dialog and sends nothing", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, problems, actions } = await open(launcher.url);
      await page.click('[data-action="play"]');
      const dialog = page.locator("#account");
      await dialog.waitFor();
      assert.equal(await text(page, "#account-title"), "Microsoft 계정");
      assert.equal(await text(page, "#account-form p"), "Minecraft: Java Edition을 보유한 Microsoft 계정으로 로그인하세요.");
      // This build has no approved application ID, so the developer field is offered, folded.
      assert.equal(await text(page, ".developer summary"), "개발자 로그인 설정");
      assert.equal(await page.locator('[name="clientId"]').isVisible(), false);
      assert.deepEqual(actions, [], "play was not sent");

      // An application ID that is not a GUID is refused by the launcher; the form shows why.
      await page.click(".developer summary");
      assert.equal(await page.getAttribute('[name="clientId"]', "maxlength"), "36");
      await page.fill('[name="clientId"]', "  ulvo-test-app  ");
      await page.click('#account-form [type="submit"]');
      await waitForText(page, "#account-error", "Microsoft 로그인을 사용하려면 승인된 Ulvo 앱 ID를 먼저 연결해야 해요.");
      assert.deepEqual(actions, [{ action: "account-login", id: "client", clientId: "ulvo-test-app" }]);
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "hidden" });
      noProblems(problems);
    });
  });

});

describe("play time", () => {
  test("a played profile's card shows its play time and the day it was last played", async () => {
    await withLauncher({ prepare: prepareFullData }, async (launcher) => {
      const { page, problems } = await open(launcher.url, { hash: "profiles" });
      await waitForText(page, '.card[data-profile="custom-1"] .card-played', "플레이 시간 3시간 12분 · 마지막 플레이 2026-12-31");
      assert.equal(await page.locator('.card[data-profile="custom-2"] .card-played').count(), 0, "a profile never played shows none");
      noProblems(problems);
    });
  });

});
