// The launcher's page in a real browser: creating, editing, duplicating and deleting profiles, and
// the trash.
import assert from "node:assert/strict";
import { readFile, writeFile, mkdir, readdir } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";

import {
  act,
  eventually,
  goTo,
  launcherState,
  noProblems,
  open,
  reload,
  replaceInReplies,
  screenshot,
  text,
  useBrowser,
  waitForText,
  withLauncher,
  writeJSONFile,
} from "./harness.mjs";
import { layoutProblems } from "./probes.mjs";

useBrowser();

describe("the page", () => {
  test("a profile is created through the dialog, after the browser's and the launcher's checks", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, problems, actions } = await open(launcher.url);
      await eventually(async () => (await page.locator('[data-select="version"] option').count()) === 66, "versions");
      await page.click('[data-action="new"]');
      const dialog = page.locator("#new-profile");
      await dialog.waitFor();
      assert.equal(await text(page, "#new-profile-title"), "프로필 만들기");
      const field = (name) => page.locator(`#new-profile-form [name="${name}"]`);
      assert.equal(await field("name").getAttribute("placeholder"), "예: 친구들과 야생");
      assert.equal(await field("name").getAttribute("maxlength"), "30");
      assert.equal(await field("game").inputValue(), "1.21.11");
      assert.equal(await field("ram").inputValue(), "4");
      assert.equal(await field("kind").inputValue(), "fabric");
      assert.equal(await page.locator("#release-list option").count(), 66);

      // The browser refuses an empty name, a version that is not two or three numbers, and RAM
      // outside 2 to 24, and nothing reaches the launcher.
      await page.click('#new-profile-form [type="submit"]');
      assert.equal(await field("name").evaluate((input) => input.validity.valueMissing), true);
      await field("name").fill("친구들과 야생");
      await field("game").fill("1.2.3.4");
      await page.click('#new-profile-form [type="submit"]');
      assert.equal(await field("game").evaluate((input) => input.validity.patternMismatch), true);
      await field("game").fill("1.20.1");
      await field("ram").fill("30");
      await page.click('#new-profile-form [type="submit"]');
      assert.equal(await field("ram").evaluate((input) => input.validity.rangeOverflow), true);
      assert.deepEqual(actions, []);
      assert.equal(await dialog.isVisible(), true);

      // Typing a version redraws the loaders, falling back to vanilla.
      await field("game").fill("1.13.1");
      assert.equal(await field("kind").inputValue(), "vanilla");
      assert.deepEqual(await field("kind").locator("option").evaluateAll((o) => o.map((x) => x.disabled)), [true, true, false]);

      // The launcher's own refusal is shown inside the dialog.
      await field("name").fill("   ");
      await field("game").fill("1.20.1");
      await field("kind").selectOption("fabric");
      await field("ram").fill("6");
      await page.click('#new-profile-form [type="submit"]');
      await waitForText(page, "#new-profile-error", "이름을 1~30글자로 입력해 주세요.");
      assert.equal(await dialog.isVisible(), true);

      await field("name").fill("친구들과 야생");
      await act(page, () => page.click('#new-profile-form [type="submit"]'), "프로필을 만들었어요.");
      assert.equal(await dialog.isVisible(), false);
      const sent = actions.at(-1);
      assert.deepEqual({ ...sent, id: undefined }, { action: "create", id: undefined, name: "친구들과 야생", game: "1.20.1", kind: "fabric", ram: 6 });
      await waitForText(page, ".hero-text p", "Minecraft Java Edition / 1.20.1 · Fabric");
      const selected = await page.inputValue('[data-select="profile"]');
      assert.match(selected, /^custom-\d+$/);
      assert.equal(await page.evaluate(() => localStorage.getItem("kestro-profile")), selected);
      await goTo(page, "profiles");
      assert.equal(await page.getAttribute(`.card[data-profile="${selected}"]`, "aria-pressed"), "true");
      assert.equal(await text(page, `.card[data-profile="${selected}"] .card-meta`), "1.20.1 · Fabric");
      // Opened again, the dialog starts afresh.
      await page.click('[data-action="new"]');
      assert.equal(await field("name").inputValue(), "");
      assert.equal(await page.locator("#new-profile-error").isVisible(), false);
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "hidden" });
      noProblems(problems);
    });
  });

});

describe("profiles: edit, duplicate, delete and the trash", () => {
  async function prepareOneProfile(dataDir) {
    await writeJSONFile(path.join(dataDir, "profiles.json"), [{ id: "custom-1", name: "야생", game: "1.20.1", kind: "fabric", ram: 4 }]);
    await mkdir(path.join(dataDir, "instances", "custom-1", "saves", "첫 월드"), { recursive: true });
    await writeFile(path.join(dataDir, "instances", "custom-1", "saves", "첫 월드", "level.dat"), "level bytes");
  }
  const exists = async (file) => (await readdir(path.dirname(file))).includes(path.basename(file));
  const heading = '.detail h2';

  for (const width of [1280, 700, 400]) {
    test(`at ${width} pixels a profile is edited, copied, deleted after a confirmation and restored from the trash`, async () => {
      await withLauncher({ prepare: prepareOneProfile }, async (launcher) => {
        const { page, context, problems, actions } = await open(launcher.url, { width, height: 900 });
        // A machine of 8 GB, whatever the test machine has.
        await replaceInReplies(context, launcher.url, "memory", () => ({ physicalMB: 8192, suggestedGB: 2, warnAboveGB: 6 }));
        await reload(page);
        await eventually(async () => (await page.locator("#release-list option").count()) === 66, "versions");
        await goTo(page, "profiles");
        assert.equal(await text(page, ".trash .empty"), "휴지통이 비어 있어요.");
        // A built-in profile is copied but neither edited nor deleted.
        assert.deepEqual(await page.locator(".detail .actions button").allTextContents(), ["게임 다운로드", "게임 폴더", "복제"]);
        await page.click('.card[data-profile="custom-1"]');
        await waitForText(page, heading, "야생");
        assert.deepEqual(await page.locator(".detail .actions button").allTextContents(), ["게임 다운로드", "게임 폴더", "편집", "복제", "삭제"]);
        // The suggestion is the launcher's for this profile (its mods counted).
        const suggested = (await launcherState(launcher)).profiles.find((p) => p.id === "custom-1").suggestedRam;
        assert.equal(await text(page, ".detail .memory-hint"), `이 컴퓨터의 메모리는 약 8 GB예요. 추천: ${suggested} GB.`);

        // The edit dialog starts from the profile; the launcher's refusal stays inside it.
        await page.click('[data-action="profile-edit"]');
        const dialog = page.locator("#edit-profile");
        await dialog.waitFor();
        const field = (name) => page.locator(`#edit-profile-form [name="${name}"]`);
        assert.deepEqual(
          [await field("name").inputValue(), await field("game").inputValue(), await field("kind").inputValue(), await field("ram").inputValue()],
          ["야생", "1.20.1", "fabric", "4"],
        );
        await field("ram").fill("7");
        await waitForText(page, "#edit-profile-memory", `7 GB는 이 컴퓨터 메모리(약 8 GB)의 75%를 넘어요. 게임과 다른 프로그램이 느려질 수 있으니 ${suggested} GB 정도를 추천해요.`);
        assert.equal(await page.locator("#edit-profile-memory.warning").count(), 1, "a warning, not a refusal");
        await field("name").fill(" fabric ");
        await page.click('#edit-profile-form [type="submit"]');
        await waitForText(page, "#edit-profile-error", "이미 같은 이름의 프로필이 있어요. 다른 이름을 입력해 주세요.");
        await field("name").fill("친구들과 야생");
        await field("game").fill("1.21.1");
        await act(page, () => page.click('#edit-profile-form [type="submit"]'), "프로필을 저장했어요.");
        assert.equal(await dialog.isVisible(), false);
        assert.deepEqual({ ...actions.at(-1) }, { action: "profile-edit", id: "custom-1", name: "친구들과 야생", game: "1.21.1", kind: "fabric", ram: 7 });
        await waitForText(page, heading, "친구들과 야생");
        assert.equal(await text(page, ".detail .facts div:nth-child(3) dd"), "최대 7 GB RAM");
        assert.equal(await page.locator(".detail .memory-hint.warning").count(), 1);

        // A copy with its world, selected once made.
        await act(page, () => page.click('[data-action="profile-duplicate"]'), "친구들과 야생 사본을 만들었어요.");
        await waitForText(page, heading, "친구들과 야생 사본");
        const state = await launcherState(launcher);
        const copy = state.profiles.find((p) => p.name === "친구들과 야생 사본");
        assert.equal(copy.game, "1.21.1");
        assert.equal(await readFile(path.join(launcher.dataDir, "instances", copy.id, "saves", "첫 월드", "level.dat"), "utf8"), "level bytes");

        // Deleting asks first; "취소" sends nothing.
        await page.click('.card[data-profile="custom-1"]');
        await waitForText(page, heading, "친구들과 야생");
        const sent = actions.length;
        await page.click('[data-action="profile-delete-ask"]');
        const confirm = page.locator("#confirm");
        await confirm.waitFor();
        assert.equal(await text(page, "#confirm-title"), "친구들과 야생 프로필을 삭제할까요?");
        assert.match(await text(page, "#confirm-text"), /게임 폴더\(월드, 설정, 모드, 리소스팩\)는 휴지통으로 옮겨져요/);
        assert.equal(await page.evaluate(() => document.activeElement.textContent), "취소", "the focus starts on 취소");
        await page.click('#confirm [data-close]');
        await confirm.waitFor({ state: "hidden" });
        assert.equal(actions.length, sent);
        assert.equal(await exists(path.join(launcher.dataDir, "instances", "custom-1")), true);

        await page.click('[data-action="profile-delete-ask"]');
        await act(page, () => page.click("#confirm-yes"), "프로필을 휴지통으로 옮겼어요. 30일 안에 설치 화면의 휴지통에서 되돌릴 수 있어요.");
        assert.deepEqual(actions.slice(sent).map((a) => [a.action, a.id]), [["profile-delete", "custom-1"]]);
        await page.locator('.card[data-profile="custom-1"]').waitFor({ state: "detached" });
        assert.equal(await exists(path.join(launcher.dataDir, "instances", "custom-1")), false);
        assert.equal(await text(page, ".trash .item strong"), "친구들과 야생");
        assert.match(await text(page, ".trash .item .muted"), /^1\.21\.1 · Fabric · 30일 뒤 영구 삭제$/);
        // The page as the player reads it once the notice has gone, from its heading.
        await page.locator("#notice").evaluate((notice) => (notice.hidden = true));
        await page.locator("#view h1").focus();
        await screenshot(page, `profiles-trash-${width}`);
        assert.deepEqual(await page.evaluate(layoutProblems), [], `the profiles page with the trash at ${width}`);

        // Restored: the card, the selection and the world are back.
        await act(page, () => page.click('[data-action="trash-restore"]'), "프로필을 되돌렸어요.");
        await page.locator('.card[data-profile="custom-1"][aria-pressed="true"]').waitFor();
        await waitForText(page, heading, "친구들과 야생");
        assert.equal(await readFile(path.join(launcher.dataDir, "instances", "custom-1", "saves", "첫 월드", "level.dat"), "utf8"), "level bytes");
        assert.equal(await text(page, ".trash .empty"), "휴지통이 비어 있어요.");

        // The copy deleted and the trash emptied for good, after its own question.
        await page.click(`.card[data-profile="${copy.id}"]`);
        await waitForText(page, heading, "친구들과 야생 사본");
        await page.click('[data-action="profile-delete-ask"]');
        await act(page, () => page.click("#confirm-yes"), "프로필을 휴지통으로 옮겼어요. 30일 안에 설치 화면의 휴지통에서 되돌릴 수 있어요.");
        await page.click('[data-action="trash-empty-ask"]');
        await waitForText(page, "#confirm-title", "휴지통을 비울까요?");
        await act(page, () => page.click("#confirm-yes"), "휴지통을 비웠어요.");
        await waitForText(page, ".trash .empty", "휴지통이 비어 있어요.");
        assert.deepEqual(await readdir(path.join(launcher.dataDir, "trash")), []);
        noProblems(problems);
      });
    });
  }

  test("the launcher keeps the chosen profile for a browser window that lost its storage", async () => {
    await withLauncher({ prepare: prepareOneProfile }, async (launcher) => {
      const { page, problems } = await open(launcher.url);
      const kept = page.waitForResponse((response) => new URL(response.url()).pathname === "/api/selection");
      await page.selectOption('[data-select="profile"]', "custom-1");
      assert.equal((await kept).status(), 200);
      await waitForText(page, ".hero-text p", "Minecraft Java Edition / 1.20.1 · Fabric");
      // Another browser context has a storage of its own, empty, as a fresh app window has.
      const fresh = await open(launcher.url);
      assert.equal(await fresh.page.evaluate(() => localStorage.getItem("kestro-profile")), null);
      assert.equal(await fresh.page.inputValue('[data-select="profile"]'), "custom-1");
      await waitForText(fresh.page, ".hero-text p", "Minecraft Java Edition / 1.20.1 · Fabric");
      noProblems(problems);
      noProblems(fresh.problems);
    });
  });
});
