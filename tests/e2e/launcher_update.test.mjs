// The launcher's page in a real browser: the launcher's own update.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  act,
  noProblems,
  open,
  reload,
  replaceInReplies,
  text,
  useBrowser,
  waitForText,
  withLauncher,
} from "./harness.mjs";
import { controlsOf, nameProblems, contrastProblems } from "./probes.mjs";

useBrowser();

describe("the launcher's update", () => {
  test("settings say this build checks no feed, and a newer version is offered with its notes and installed only once the player confirms", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, context, problems, actions } = await open(launcher.url, { hash: "settings" });
      // The tests' build names no feed: the page says so, and offers no button for it.
      const section = page.locator(".setting", { hasText: "런처 업데이트" });
      await section.waitFor();
      assert.match(await section.textContent(), /지금 버전: \d+\.\d+\.\d+\. 이 런처는 업데이트를 확인하지 않아요\./);
      assert.equal(await page.locator('[data-action="update-check"]').count(), 0);

      // A launcher whose check found a newer version.
      let update = { available: { notes: "첫째 줄\n둘째 줄", version: "0.9.0" }, current: "0.8.7", enabled: true };
      await replaceInReplies(context, launcher.url, "update", () => update);
      await reload(page);
      await page.locator('[data-action="update-install"]').waitFor();
      assert.match(await section.textContent(), /지금 버전: 0\.8\.7\. 새 버전\(0\.9\.0\)을 받을 수 있어요\./);
      assert.equal(await page.locator(".update-notes").innerText(), "첫째 줄\n둘째 줄");
      assert.deepEqual(nameProblems(controlsOf(await section.ariaSnapshot())), [], "the update's controls");
      assert.deepEqual(await page.evaluate(contrastProblems), [], "contrast of the offered update");
      // Asking the launcher itself: this build has no feed, and says so.
      await act(page, () => page.click('[data-action="update-check"]'), "이 런처는 업데이트를 확인하지 않도록 만들어졌어요.", "error");

      const dialog = page.locator("#confirm");
      await page.click('[data-action="update-install"]');
      await dialog.waitFor();
      assert.equal(await text(page, "#confirm-title"), "런처 업데이트");
      assert.match(await text(page, "#confirm-text"), /^새 버전\(0\.9\.0\)을 받아 설치해요\./);
      await page.click('#confirm [value="cancel"]');
      await dialog.waitFor({ state: "hidden" });
      assert.equal(actions.filter((sent) => sent.action === "update-install").length, 0, "nothing is sent without the confirmation");
      // The launcher's own answer: it was offered nothing, whatever the page showed.
      await page.click('[data-action="update-install"]');
      await dialog.waitFor();
      await act(page, () => page.click("#confirm-yes"), "설치할 새 버전이 없어요. 먼저 업데이트를 확인해 주세요.", "error");
      // A launcher that took the update closes; the page says what happens next.
      await context.route(launcher.url + "/api/action", (intercepted) =>
        intercepted.fulfill({ json: { message: "새 버전 0.9.0을 받았어요. 런처를 닫고 설치한 뒤 다시 열어요." } }),
      );
      await page.click('[data-action="update-install"]');
      await dialog.waitFor();
      await page.click("#confirm-yes");
      await waitForText(page, ".farewell", "새 버전을 설치하고 있어요. 설치가 끝나면 런처가 다시 열려요. 이 창을 닫아도 돼요.");
      assert.equal(actions.at(-1).action, "update-install");
      noProblems(problems);
    });
  });
});
