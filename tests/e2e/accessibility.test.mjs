// The launcher's page in a real browser: the keyboard, names, contrast and focus for every page.
import assert from "node:assert/strict";
import path from "node:path";
import { describe, test } from "node:test";

import {
  CRASHED,
  eventually,
  goTo,
  launcherWithFakesPath,
  noProblems,
  open,
  PAGES,
  prepareFullData,
  reload,
  replaceInReplies,
  screenshot,
  text,
  useBrowser,
  visit,
  waitForPage,
  waitForText,
  withLauncher,
  writeJSONFile,
} from "./harness.mjs";
import { layoutProblems, controlsOf, nameProblems, contrastProblems, hiddenLabelProblems } from "./probes.mjs";

useBrowser();

describe("the page", () => {
  test("the keyboard reaches everything: Ctrl+K, the quick dialog and the navigation", async () => {
    await withLauncher(
      {
        prepare: (dataDir) =>
          writeJSONFile(path.join(dataDir, "servers.json"), [{ id: "abc123", name: "야생 서버", address: "mc.example.org", profile: "vanilla" }]),
      },
      async (launcher) => {
        const { page, problems, actions } = await open(launcher.url);
        await page.keyboard.press("Control+k");
        const dialog = page.locator("#quick");
        await dialog.waitFor();
        assert.equal(await page.evaluate(() => document.activeElement.id), "quick-query");
        assert.equal(await page.locator(".quick-entry").count(), 12, "at most twelve entries");
        assert.deepEqual(await page.locator(".quick-entry small").first().textContent(), "메뉴");
        await page.keyboard.type("서버");
        assert.deepEqual(await page.locator(".quick-entry span").allTextContents(), ["서버", "야생 서버"]);
        await page.keyboard.press("Enter");
        await dialog.waitFor({ state: "hidden" });
        await waitForPage(page, "servers");

        // Down moves to the first entry; Enter there selects the profile and goes home.
        await page.keyboard.press("Control+k");
        await page.keyboard.type("바닐라 1.21");
        await page.keyboard.press("ArrowDown");
        assert.equal(await page.evaluate(() => document.activeElement.className), "quick-entry");
        await page.keyboard.press("Enter");
        await waitForPage(page, "home");
        assert.equal(await text(page, ".hero-text p"), "Minecraft Java Edition / 1.21.11 · 바닐라");

        await page.keyboard.press("Control+k");
        await page.keyboard.type("MC.EXAMPLE");
        assert.deepEqual(await page.locator(".quick-entry span").allTextContents(), ["야생 서버"]);
        // Joining a server without an account opens the account dialog instead.
        await page.keyboard.press("Enter");
        await page.locator("#account").waitFor();
        assert.equal(await dialog.isVisible(), false);
        await page.keyboard.press("Escape");
        await page.locator("#account").waitFor({ state: "hidden" });

        await page.keyboard.press("Control+k");
        await page.keyboard.type("없는 메뉴");
        await waitForText(page, "#quick-list .empty", "검색 결과가 없어요.");
        await page.keyboard.press("Escape");
        await dialog.waitFor({ state: "hidden" });
        // The shortcut stays away while another dialog is open.
        await page.click('[data-action="new"]');
        await page.keyboard.press("Control+k");
        assert.equal(await dialog.isVisible(), false);
        await page.keyboard.press("Escape");

        // Tab walks from the logo through the navigation, and Enter follows a link; a button
        // works with Enter too.
        await page.locator(".brand").focus();
        await page.keyboard.press("Tab");
        assert.equal(await page.evaluate(() => document.activeElement.textContent), "플레이");
        for (let i = 0; i < PAGES.length - 1; i++) await page.keyboard.press("Tab");
        assert.equal(await page.evaluate(() => document.activeElement.textContent), "설정");
        await page.keyboard.press("Enter");
        await waitForPage(page, "settings");
        await page.locator('[data-action="account-dialog"]').last().focus();
        await page.keyboard.press("Enter");
        await page.locator("#account").waitFor();
        await page.keyboard.press("Escape");
        assert.deepEqual(actions, [], "nothing was sent");
        noProblems(problems);
      },
    );
  });
});

describe("accessibility", () => {
  for (const width of [1280, 700, 400]) {
    test(`at ${width} pixels every page names each control once, reads at 4.5:1, and the keyboard starts at its content`, async () => {
      await withLauncher({ prepare: prepareFullData, binary: launcherWithFakesPath }, async (launcher) => {
        const { page, context, problems } = await open(launcher.url, { width, height: 900 });
        // A crash in the job bar: its button stands beside the navigation's link of that name.
        await replaceInReplies(context, launcher.url, "job", () => CRASHED);
        await reload(page);
        await page.locator('#job[data-phase="crash"]').waitFor();
        // The page opened on home, so home comes last, entered from another page.
        for (const [name, label] of [...PAGES.slice(1), PAGES[0]]) {
          await goTo(page, name);
          if (name === "discover") await page.locator("#results .result").first().waitFor();
          if (name === "crash") await page.locator(".report").waitFor();
          if (name === "mods") await page.locator(".toggle").first().waitFor();
          if (name === "logs") await page.locator(".log-line.level-debug").waitFor();
          // A change of page puts the focus on its heading, not on the link that was followed.
          await eventually(async () => (await page.evaluate(() => document.activeElement.tagName)) === "H1", `the focus on ${name}'s heading`);
          const heading = await page.evaluate(() => document.activeElement.textContent);
          assert.equal(heading, name === "home" ? "Ulvo 클라이언트" : label);
          const controls = controlsOf(await page.locator("body").ariaSnapshot());
          assert.ok(controls.length > 10, `${name}: the tree has the page's controls`);
          assert.deepEqual(nameProblems(controls), [], `names on ${name} at ${width}`);
          assert.deepEqual(await page.evaluate(hiddenLabelProblems), [], `visible words in the names on ${name} at ${width}`);
          assert.deepEqual(await page.evaluate(contrastProblems), [], `contrast on ${name} at ${width}`);
        }
        // The first Tab reaches the skip link, and the skip link reaches the page's heading.
        await visit(page, launcher.url, "servers");
        await reload(page);
        await page.keyboard.press("Tab");
        assert.equal(await page.evaluate(() => document.activeElement.textContent), "본문으로 건너뛰기");
        await page.keyboard.press("Enter");
        assert.equal(await page.evaluate(() => document.activeElement.textContent), "서버");
        assert.equal(await page.getAttribute("#view", "data-page"), "servers", "the skip link keeps the page");
        await page.keyboard.press("Tab");
        assert.equal(await page.evaluate(() => document.activeElement.getAttribute("name")), "name", "the next stop is the page's first field");
        // The dialogs, open one at a time.
        await page.click("#account-open");
        await page.locator("#account").waitFor();
        assert.deepEqual(nameProblems(controlsOf(await page.locator("#account").ariaSnapshot())), [], `account dialog at ${width}`);
        assert.deepEqual(await page.evaluate(contrastProblems), [], `contrast of the account dialog at ${width}`);
        await page.keyboard.press("Escape");
        await visit(page, launcher.url, "home");
        await page.click('[data-action="new"]');
        assert.deepEqual(nameProblems(controlsOf(await page.locator("#new-profile").ariaSnapshot())), [], `new-profile dialog at ${width}`);
        assert.deepEqual(await page.evaluate(contrastProblems), [], `contrast of the new-profile dialog at ${width}`);
        await page.keyboard.press("Escape");
        // A profile of the player's own: edit and delete join the install page, beside the trash.
        await visit(page, launcher.url, "profiles");
        await page.click('.card[data-profile="custom-1"]');
        await page.locator('[data-action="profile-delete-ask"]').waitFor();
        const ownControls = controlsOf(await page.locator("body").ariaSnapshot());
        for (const name of ["편집", "복제", "삭제", "휴지통 비우기", "지난주에 지운 아주 긴 이름의 건축 프로필 되돌리기"]) {
          assert.ok(ownControls.some((control) => control.role === "button" && control.name === name), `${name} at ${width}`);
        }
        assert.deepEqual(nameProblems(ownControls), [], `names on an own profile at ${width}`);
        assert.deepEqual(await page.evaluate(hiddenLabelProblems), [], `visible words on an own profile at ${width}`);
        assert.deepEqual(await page.evaluate(contrastProblems), [], `contrast on an own profile at ${width}`);
        for (const [button, dialog] of [
          ['[data-action="profile-edit"]', "#edit-profile"],
          ['[data-action="profile-delete-ask"]', "#confirm"],
          ['[data-action="trash-empty-ask"]', "#confirm"],
        ]) {
          await page.click(button);
          await page.locator(dialog).waitFor();
          await screenshot(page, `dialog-${button.slice(14, -2)}-${width}`);
          assert.deepEqual(nameProblems(controlsOf(await page.locator(dialog).ariaSnapshot())), [], `${dialog} at ${width}`);
          assert.deepEqual(await page.evaluate(contrastProblems), [], `contrast of ${dialog} at ${width}`);
          assert.deepEqual(await page.evaluate(layoutProblems, dialog), [], `layout of ${dialog} at ${width}`);
          await page.keyboard.press("Escape");
          await page.locator(dialog).waitFor({ state: "hidden" });
        }
        noProblems(problems);
      });
    });
  }
});
