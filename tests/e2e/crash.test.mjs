// The launcher's page in a real browser: crash reports and their analysis.
import assert from "node:assert/strict";
import { writeFile, mkdir, readdir } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";

import {
  act,
  goTo,
  modJar,
  noProblems,
  open,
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
  test("a stored crash report that cannot be read is asked for once a visit, with the reason in its place", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, context, problems, actions } = await open(launcher.url);
      // The refusal is played here, as the launcher answers for a profile removed meanwhile; the
      // other actions reach the launcher.
      const refusal = "프로필을 찾지 못했습니다.";
      await context.route(launcher.url + "/api/action", (route) =>
        JSON.parse(route.request().postData() ?? "null")?.action === "crash-read" ? route.fulfill({ status: 400, json: { error: refusal } }) : route.continue(),
      );
      const reads = () => actions.filter((sent) => sent.action === "crash-read").length;
      await act(page, () => goTo(page, "crash"), refusal, "error");
      assert.equal(await text(page, "#view .error-text"), refusal);
      assert.equal(reads(), 1);
      // Each action draws the page twice, and none of those drawings asks again.
      for (let click = 0; click < 3; click++) {
        await act(page, () => page.click('[data-action="crash-analyze"]'), "분석할 게임 로그가 없어요.", "error");
      }
      assert.equal(reads(), 1, "one read for the visit");
      assert.equal(await text(page, "#view .error-text"), refusal);
      // Coming back is a new visit, which asks once more.
      await goTo(page, "home");
      await act(page, () => goTo(page, "crash"), refusal, "error");
      assert.equal(reads(), 2);
      noProblems(problems);
    });
  });

  test("an analysis shows its findings with their evidence, then what changed since the last good run, whose new mods one click switches off", async () => {
    const prepare = async (dataDir) => {
      await writeJSONFile(path.join(dataDir, "profiles.json"), [{ id: "custom-1", name: "모드 프로필", game: "1.20.1", kind: "fabric", ram: 4 }]);
      const game = path.join(dataDir, "instances", "custom-1");
      await mkdir(path.join(game, "mods"), { recursive: true });
      await mkdir(path.join(game, "logs"), { recursive: true });
      await writeFile(path.join(game, "mods", "local-alpha.jar"), modJar("alpha", "Alpha", "1.0"));
      await writeFile(path.join(game, "mods", "local-beta.jar"), modJar("beta", "Beta", "2.0"));
      // The last good run had an older Alpha and no Beta.
      await writeJSONFile(path.join(dataDir, "crash-analysis", "custom-1.last-good.json"), {
        time: "2026-03-01T12:00:00+09:00",
        game: "1.20.1",
        loader: "fabric",
        java: "",
        ram: 4,
        mods: [{ file: "local-alpha.jar", id: "alpha", name: "Alpha", version: "0.9", sha1: "0000000000000000000000000000000000000000", enabled: true }],
      });
      // A report of a run that shut down as asked.
      await writeJSONFile(path.join(dataDir, "crash-analysis", "custom-1.json"), {
        cause: "로그에서 원인을 특정하지 못했어요.",
        suggestion: "게임 폴더에서 원본 로그의 마지막 오류를 확인해 주세요.",
        source: "logs/latest.log",
        time: "2026-03-01T12:00:00+09:00",
        clean: true,
      });
      await writeFile(
        path.join(game, "logs", "latest.log"),
        "[12:00:00] [main/ERROR]: Incompatible mods found!\n\t - Mod 'Beta' (beta) 2.0 requires version 1.2 or later of 'Alpha' (alpha), but only the wrong version is present: 1.0!\n",
      );
    };
    await withLauncher({ prepare }, async (launcher) => {
      const { page, problems } = await open(launcher.url);
      await page.selectOption('[data-select="profile"]', "custom-1");
      await goTo(page, "crash");
      await waitForText(page, "#view .clean", "게임이 정상적으로 종료됐어요. 오류로 끝난 실행이 아니에요.");
      assert.ok(!(await text(page, "#view .report")).includes("원인을 특정하지 못했어요"));
      await page.click('[data-action="crash-analyze"]');
      await page.locator("#view .finding").waitFor();
      assert.equal(await page.getAttribute("#view .finding", "data-kind"), "wrong-dependency-version");
      assert.equal(await text(page, "#view .finding strong"), "Beta는 Alpha의 다른 버전이 필요해요 (요구 버전: version 1.2 or later). 지금 버전: 1.0.");
      assert.equal(await text(page, "#view .finding-mods"), "관련 모드: Beta (local-beta.jar), Alpha (local-alpha.jar)");
      // The evidence is folded until asked for.
      assert.equal(await page.locator("#view .evidence-lines").isVisible(), false);
      await page.click("#view .evidence summary");
      await page.locator("#view .evidence-lines").waitFor();
      assert.ok((await text(page, "#view .evidence-lines li")).startsWith("logs/latest.log 2번째 줄"));
      assert.deepEqual(await page.locator("#view .change").allTextContents(), ["업데이트됨: Alpha (local-alpha.jar) 0.9 → 1.0", "추가됨: Beta (local-beta.jar)"]);
      // The findings come before the changes, and both before the general cause.
      const headings = await page.locator("#view .report h2").allTextContents();
      assert.deepEqual(headings, ["발견한 문제", "지난번 정상 실행 이후 바뀐 점", "원인", "해결 방법", "의심되는 모드"]);
      await screenshot(page, "crash-findings-1280");
      assert.deepEqual(await page.evaluate(layoutProblems), [], "the findings fit");

      await act(page, () => page.click('[data-action="crash-mods-off"]'), "지난번 정상 실행 이후 추가되거나 업데이트된 모드를 껐어요.");
      const files = (await readdir(path.join(launcher.dataDir, "instances", "custom-1", "mods"))).sort();
      assert.deepEqual(files, ["local-alpha.jar.disabled", "local-beta.jar.disabled"]);
      noProblems(problems);
    });
  });

});
