// The launcher's page in a real browser: every page's layout at three widths.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  eventually,
  launcherWithFakesPath,
  noProblems,
  open,
  PAGES,
  prepareFullData,
  screenshot,
  useBrowser,
  visit,
  withLauncher,
} from "./harness.mjs";
import { layoutProblems } from "./probes.mjs";

useBrowser();

describe("the layout", () => {
  for (const width of [1280, 700, 400]) {
    test(`every page at ${width} pixels: nothing sticks out, is cut off or overlaps`, async () => {
      await withLauncher({ prepare: prepareFullData, binary: launcherWithFakesPath }, async (launcher) => {
        const { page, problems } = await open(launcher.url, { width, height: 900 });
        await eventually(async () => (await page.locator('[data-select="version"] option').count()) === 66, "versions");
        for (const [name] of PAGES) {
          await visit(page, launcher.url, name);
          if (name === "discover") await page.locator("#results .result").first().waitFor();
          if (name === "crash") await page.locator(".report").waitFor();
          if (name === "logs") await page.locator(".log-line.level-debug").waitFor();
          await page.evaluate(() => document.fonts.ready);
          await screenshot(page, `${name}-${width}`);
          assert.deepEqual(await page.evaluate(layoutProblems), [], `${name} at ${width}`);
        }
        // The dialogs, each on its own.
        await visit(page, launcher.url, "home");
        await page.click('[data-action="new"]');
        await screenshot(page, `dialog-new-profile-${width}`);
        assert.deepEqual(await page.evaluate(layoutProblems, "#new-profile"), [], `new profile at ${width}`);
        await page.keyboard.press("Escape");
        await page.click("#account-open");
        await page.click(".developer summary");
        await screenshot(page, `dialog-account-${width}`);
        assert.deepEqual(await page.evaluate(layoutProblems, "#account"), [], `account at ${width}`);
        await page.keyboard.press("Escape");
        await page.keyboard.press("Control+k");
        await screenshot(page, `dialog-quick-${width}`);
        assert.deepEqual(await page.evaluate(layoutProblems, "#quick"), [], `quick at ${width}`);
        await page.keyboard.press("Escape");
        noProblems(problems);
      });
    });
  }
});
