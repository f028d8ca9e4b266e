// The launcher's page in a real browser: the job bar and the notice.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  act,
  CRASHED,
  eventually,
  goTo,
  launcherState,
  launcherWithFakesPath,
  noProblems,
  open,
  reload,
  replaceInReplies,
  screenshot,
  text,
  useBrowser,
  waitForPage,
  waitForText,
  withLauncher,
} from "./harness.mjs";
import { controlsOf, nameProblems, contrastProblems } from "./probes.mjs";

useBrowser();

const MB = 1024 ** 2;
const DOWNLOADING = {
  profile: "vanilla",
  phase: "download",
  detail: "게임 파일 확인 및 다운로드",
  done: 10,
  total: 2900,
  bytesDone: 123 * MB,
  bytesTotal: 595 * MB,
  bytesPerSecond: Math.round(12.3 * MB),
};
const RUNNING = { profile: "vanilla", phase: "running", detail: "Minecraft가 실행 중이에요.", done: 2900, total: 2900 };

describe("the page", () => {
  test("the job bar follows an install served by the HTTPS fake", async () => {
    await withLauncher({ binary: launcherWithFakesPath }, async (launcher) => {
      const { page, problems } = await open(launcher.url, { hash: "profiles" });
      await page.click('.card[data-profile="vanilla"]');
      await waitForText(page, ".detail h2", "바닐라");
      assert.equal(await text(page, '.detail [data-action="install"]'), "게임 다운로드");
      assert.equal(await text(page, ".facts div:nth-child(2) dd"), "다운로드 전");
      await page.click('.detail [data-action="install"]');
      // The client jar is held back by the fake, so the download stays under way.
      await page.locator('#job[data-phase="download"]').waitFor();
      const bar = await eventually(async () => {
        const count = await text(page, "#job .job-count");
        const match = /^(\d+)% · ([\d,]+)\/([\d,]+)$/.exec(count);
        return match && Number(match[3].replace(/,/g, "")) > 0 ? match : null;
      }, "a download count");
      const [percent, done, total] = [Number(bar[1]), Number(bar[2].replace(/,/g, "")), Number(bar[3].replace(/,/g, ""))];
      assert.ok(done < total, `${done} < ${total}`);
      assert.equal(percent, Math.floor((100 * done) / total));
      assert.equal(await text(page, "#job .job-text strong"), "바닐라");
      assert.equal(await text(page, "#job .job-text span"), "게임 파일 확인 및 다운로드");
      assert.equal(Number(await page.getAttribute("#job progress", "max")), total);
      assert.equal(await text(page, '#job [data-action="cancel-download"]'), "취소");
      assert.equal(await page.locator('.detail [data-action="install"]').isDisabled(), true);
      // The asset objects arrive a round of workers at a time: beside the counter stand the
      // bytes, the speed and the time left that it gives.
      const shownBytes = await eventually(async () => {
        if (!(await page.locator("#job .job-bytes").count())) return null;
        const shown = await text(page, "#job .job-bytes");
        return /^[\d.,]+ \/ [\d.,]+ (KB|MB) · [\d.,]+ (KB|MB)\/s · 남은 시간 약 \d+(초|분)$/.test(shown) ? shown : null;
      }, "the bytes, the speed and the time left");
      // The total is the launcher's sum of the declared sizes, as the page's one rule writes it.
      const { job } = await launcherState(launcher);
      assert.ok(job.bytesDone > 0 && job.bytesDone < job.bytesTotal, JSON.stringify(job));
      const bytesTotal = await page.evaluate(async (bytes) => (await import("/modules/transfer.js")).sizeText(bytes), job.bytesTotal);
      assert.ok(shownBytes.includes(` / ${bytesTotal} · `), `"${shownBytes}" names the total ${bytesTotal}`);
      assert.deepEqual(await page.evaluate(contrastProblems), [], "contrast while downloading");
      await screenshot(page, "job-download-1280");
      await goTo(page, "home");
      await waitForText(page, '[data-action="play"]', "게임 준비 중");
      assert.equal(await page.locator('[data-action="play"]').isDisabled(), true);

      launcher.send("release");
      await page.locator('#job[data-phase="ready"]').waitFor({ timeout: 60000 });
      await waitForText(page, "#job .job-text span", "설치를 완료했어요.");
      assert.equal(await page.locator("#job .job-actions").count(), 0, "no cancel once the job ended");
      // The finished job reads the profiles again: the profile is installed now.
      await waitForText(page, ".playbar-info span", "플레이 준비 완료");
      await waitForText(page, '[data-action="play"]', "▶ 플레이");
      await goTo(page, "profiles");
      assert.equal(await text(page, ".facts div:nth-child(2) dd"), "설치 완료");
      assert.equal(await text(page, '.detail [data-action="install"]'), "파일 확인");
      noProblems(problems);
    });
  });

  test("the job bar's percentage is 0 while the total is 0, and a crash leads to its analysis", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, context, problems } = await open(launcher.url);
      // The launcher's real replies with the job replaced, since a real download always
      // knows its total.
      let job = { profile: "vanilla", phase: "download", detail: "게임 파일 확인 및 다운로드", done: 0, total: 0 };
      for (const route of ["/api/state", "/api/status"]) {
        await context.route(launcher.url + route, async (intercepted) => {
          try {
            const response = await intercepted.fetch();
            const body = await response.json();
            await intercepted.fulfill({ response, json: { ...body, job } });
          } catch {
            await intercepted.abort().catch(() => {});
          }
        });
      }
      await reload(page);
      await page.locator('#job[data-phase="download"]').waitFor();
      await waitForText(page, "#job .job-count", "0% · 0/0");
      assert.equal(await page.getAttribute("#job progress", "value"), "0");

      job = { profile: "vanilla", phase: "download", detail: "게임 파일 확인 및 다운로드", done: 1234, total: 2900 };
      await waitForText(page, "#job .job-count", "42% · 1,234/2,900");

      job = { profile: "vanilla", phase: "crash", detail: "게임이 오류로 종료됐어요 (exit status 1). 크래시 분석에서 원인 후보를 확인해 주세요.", done: 2900, total: 2900 };
      await page.locator('#job[data-phase="crash"]').waitFor();
      assert.equal(await page.locator("#job .job-count").count(), 0);
      assert.equal(await page.locator('#job [data-action="cancel-download"]').count(), 0);
      const background = await page.evaluate(() => getComputedStyle(document.getElementById("job")).backgroundColor);
      assert.equal(background, "rgb(43, 18, 21)", "the bar turns red");
      await screenshot(page, "job-crash-1280");
      await page.click('#job [data-action="job-crash"]');
      await waitForPage(page, "crash");
      assert.equal(await page.inputValue('[data-select="profile"]'), "vanilla");
      await waitForText(page, "#view .empty", "저장된 분석 결과가 없어요.");
      noProblems(problems);
    });
  });

});

describe("the job bar and the notice", () => {
  // The bar is drawn again only when the job changes; an action that ends while the job stands
  // still must free the bar's buttons all the same, at the moment it frees the page's.
  for (const [job, action] of [
    [CRASHED, "job-crash"],
    [DOWNLOADING, "cancel-download"],
  ]) {
    test(`the bar's ${action} button and the top bar's tools are off exactly while an action is in flight`, async () => {
      await withLauncher({}, async (launcher) => {
        const { page, context, problems } = await open(launcher.url, { hash: "servers" });
        await replaceInReplies(context, launcher.url, "job", () => job);
        let release;
        const held = new Promise((resolve) => (release = resolve));
        await context.route(launcher.url + "/api/action", async (intercepted) => {
          await held;
          await intercepted.continue();
        });
        await reload(page);
        const button = page.locator(`#job [data-action="${action}"]`);
        await button.waitFor();
        // The controls outside the view: the bar's button, and the top bar's tools, whose
        // dialogs send requests of their own (the sign-in, a server's join).
        const outside = { [action]: button, "빠른 이동": page.locator("#quick-open"), 계정: page.locator("#account-open") };
        for (const [name, control] of Object.entries(outside)) assert.equal(await control.isEnabled(), true, name);
        await page.fill('#server-form [name="name"]', "야생 서버");
        await page.fill('#server-form [name="address"]', "mc.example.org");
        await page.click('#server-form [type="submit"]');
        assert.equal(await page.locator('#server-form [type="submit"]').isDisabled(), true, "the save is under way");
        for (const [name, control] of Object.entries(outside)) assert.equal(await control.isDisabled(), true, `${name} is off during the save`);
        // Nor does the shortcut open the quick dialog meanwhile.
        await page.keyboard.press("Control+k");
        assert.equal(await page.locator("#quick").isVisible(), false, "no quick dialog during the save");
        await act(page, async () => release(), "서버 목록을 저장했어요.");
        assert.equal(await page.locator('#server-form [type="submit"]').isEnabled(), true, "the page's controls are back");
        for (const [name, control] of Object.entries(outside)) assert.equal(await control.isEnabled(), true, `${name} is back with them`);
        noProblems(problems);
      });
    });
  }

  test("the job bar ends a running game only once the player confirms, and quit asks before it leaves the game running", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, context, problems, actions } = await open(launcher.url);
      await replaceInReplies(context, launcher.url, "job", () => RUNNING);
      await reload(page);
      const stop = page.locator('#job [data-action="game-stop"]');
      await stop.waitFor();
      assert.equal(await text(page, '#job [data-action="game-stop"]'), "게임 종료");
      assert.equal(await page.locator('#job [data-action="cancel-download"]').count(), 0, "a running game has no download to cancel");
      const dialog = page.locator("#confirm");
      await stop.click();
      await dialog.waitFor();
      assert.equal(await text(page, "#confirm-title"), "게임 종료");
      assert.equal(await text(page, "#confirm-text"), "바닐라 프로필의 게임을 강제로 종료할까요? 저장하지 않은 진행 상황은 사라질 수 있어요.");
      assert.equal(await page.evaluate(() => document.activeElement.value), "cancel", "the safe answer has the focus");
      assert.deepEqual(nameProblems(controlsOf(await dialog.ariaSnapshot())), [], "the confirmation's controls");
      assert.deepEqual(await page.evaluate(contrastProblems), [], "contrast of the confirmation");
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "hidden" });
      await page.click('#job [data-action="game-stop"]');
      await dialog.waitFor();
      await page.click('#confirm [value="cancel"]');
      await dialog.waitFor({ state: "hidden" });
      assert.deepEqual(actions, [], "nothing is sent without the confirmation");
      // No game runs behind the replaced job, so the launcher itself says there is none to end.
      await page.click('#job [data-action="game-stop"]');
      await dialog.waitFor();
      await act(page, () => page.click("#confirm-yes"), "종료할 게임이 없어요.", "error");
      assert.deepEqual(actions.map((sent) => sent.action), ["game-stop"]);

      // Quitting while the game runs asks first, and says the game goes on.
      await goTo(page, "settings");
      await page.click('[data-action="quit"]');
      await dialog.waitFor();
      assert.equal(await text(page, "#confirm-title"), "Ulvo 클라이언트 종료");
      assert.match(await text(page, "#confirm-text"), /^게임은 계속 실행돼요\./);
      await page.click('#confirm [value="cancel"]');
      await dialog.waitFor({ state: "hidden" });
      assert.equal(actions.length, 1, "no quit without the confirmation");
      await page.click('[data-action="quit"]');
      await dialog.waitFor();
      await page.click("#confirm-yes");
      await waitForText(page, ".farewell", "Ulvo 클라이언트를 종료했어요. 이 창을 닫아도 돼요.");
      assert.equal(actions.at(-1).action, "quit");
      assert.equal(actions.at(-1).leaveGameRunning, true);
      noProblems(problems);
    });
  });

  for (const width of [1280, 700, 400]) {
    test(`at ${width} pixels a notice stands above the job bar and leaves its cancel button free`, async () => {
      await withLauncher({}, async (launcher) => {
        const { page, context, problems } = await open(launcher.url, { width, height: 800 });
        await replaceInReplies(context, launcher.url, "job", () => DOWNLOADING);
        await reload(page);
        await page.locator('#job [data-action="cancel-download"]').waitFor();
        const notJar = { name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("x") };
        await act(page, () => page.setInputFiles("#jar-file", notJar), "Fabric 모드의 .jar 파일을 선택해 주세요.", "error");
        const measured = await page.evaluate(() => {
          const notice = document.getElementById("notice").getBoundingClientRect();
          const bar = document.getElementById("job").getBoundingClientRect();
          const cancel = document.querySelector('#job [data-action="cancel-download"]').getBoundingClientRect();
          const atCancel = document.elementFromPoint(cancel.x + cancel.width / 2, cancel.y + cancel.height / 2);
          return { noticeBottom: notice.bottom, barTop: bar.top, barHeight: bar.height, cancelFree: atCancel?.dataset.action === "cancel-download" };
        });
        assert.ok(measured.noticeBottom <= measured.barTop + 0.5, `the notice ends at ${measured.noticeBottom}, the bar (${measured.barHeight} high) starts at ${measured.barTop}`);
        assert.equal(measured.cancelFree, true, "the cancel button takes clicks");
        // The longest line of the bar, its bytes, stays whole inside the window and readable.
        assert.equal(await text(page, "#job .job-bytes"), "123 / 595 MB · 12.3 MB/s · 남은 시간 약 39초");
        const bytesBox = await page.locator("#job .job-bytes").boundingBox();
        assert.ok(bytesBox.x >= 0 && bytesBox.x + bytesBox.width <= width, `the bytes span ${bytesBox.x} to ${bytesBox.x + bytesBox.width} of ${width}`);
        assert.deepEqual(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), true, "nothing scrolls sideways");
        assert.deepEqual(await page.evaluate(contrastProblems), [], `contrast of the bar at ${width}`);
        await screenshot(page, `notice-over-job-${width}`);
        noProblems(problems);
      });
    });
  }

  // Sizes count in 1024s as Windows shows them, a figure below 100 keeps one decimal, the pair
  // takes the total's unit, and what is not known is left out.
  test("the bar writes bytes, speeds and times left by one rule", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, context, problems } = await open(launcher.url);
      const [KB, GB] = [1024, 1024 ** 3];
      let job = DOWNLOADING;
      await replaceInReplies(context, launcher.url, "job", () => job);
      await reload(page);
      const cases = [
        [123 * MB, 595 * MB, Math.round(12.3 * MB), "123 / 595 MB · 12.3 MB/s · 남은 시간 약 39초"],
        [Math.round(12.34 * MB), Math.round(98.76 * MB), 850 * KB, "12.3 / 98.8 MB · 850 KB/s · 남은 시간 약 2분"],
        [300, 500 * KB, Math.round(30.2 * KB), "0.3 / 500 KB · 30.2 KB/s · 남은 시간 약 17초"],
        [512000, 1024000, 0, "500 / 1,000 KB"],
        [Math.round(1.5 * GB), Math.round(2.2 * GB), Math.round(1.1 * MB), "1.5 / 2.2 GB · 1.1 MB/s · 남은 시간 약 11분"],
        [0, 10 * GB, MB, "0 / 10.0 GB · 1.0 MB/s · 남은 시간 약 2시간 51분"],
        [0, 3600 * MB, MB, "0 / 3.5 GB · 1.0 MB/s · 남은 시간 약 1시간"],
        // 59.5 seconds left: a minute, never "60초".
        [Math.round(40.5 * MB), 100 * MB, MB, "40.5 / 100 MB · 1.0 MB/s · 남은 시간 약 1분"],
        [100 * MB, 150 * MB, 0, "100 / 150 MB"],
        [595 * MB, 595 * MB, Math.round(12.3 * MB), "595 / 595 MB · 12.3 MB/s"],
      ];
      for (const [bytesDone, bytesTotal, bytesPerSecond, shown] of cases) {
        job = { ...DOWNLOADING, bytesDone, bytesTotal, bytesPerSecond };
        await waitForText(page, "#job .job-bytes", shown);
      }
      // A list without sizes, or a launcher that sends none: the counter alone, as before.
      for (const without of [{ bytesTotal: 0 }, { bytesDone: undefined, bytesTotal: undefined, bytesPerSecond: undefined }]) {
        job = { ...DOWNLOADING, bytesDone: 0 };
        await waitForText(page, "#job .job-bytes", "0 / 595 MB · 12.3 MB/s · 남은 시간 약 49초");
        job = { ...DOWNLOADING, ...without, done: 20 };
        await waitForText(page, "#job .job-count", "0% · 20/2,900");
        assert.equal(await page.locator("#job .job-bytes").count(), 0, JSON.stringify(without));
      }
      noProblems(problems);
    });
  });

  test("screen readers hear each phase and its result, not every download tick", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, context, problems } = await open(launcher.url);
      let job = { ...DOWNLOADING, done: 0 };
      await replaceInReplies(context, launcher.url, "job", () => job);
      await reload(page);
      await page.locator('#job[data-phase="download"]').waitFor();
      // The bar itself is no live region: it is drawn again with every tick.
      assert.equal(await page.getAttribute("#job", "aria-live"), null);
      const live = page.locator('[aria-live], [role="status"], [role="alert"]');
      await page.evaluate(() => {
        window.heard = [];
        const regions = [...document.querySelectorAll('[aria-live], [role="status"], [role="alert"]')];
        const observer = new MutationObserver(() => {
          for (const region of regions) if (region.textContent.trim() && !region.hidden) window.heard.push(region.textContent.trim());
        });
        for (const region of regions) observer.observe(region, { childList: true, subtree: true, characterData: true });
      });
      assert.ok((await live.count()) >= 1);
      // A keyboard user on the cancel button stays there while the ticks redraw the bar.
      await page.focus('#job [data-action="cancel-download"]');
      for (const done of [300, 1200, 2000]) {
        job = { ...DOWNLOADING, done };
        await waitForText(page, "#job .job-count", `${Math.floor((100 * done) / 2900)}% · ${done.toLocaleString("en-US")}/2,900`);
      }
      assert.equal(await page.evaluate(() => document.activeElement.dataset.action), "cancel-download");
      job = { profile: "vanilla", phase: "ready", detail: "설치를 완료했어요.", done: 2900, total: 2900 };
      await waitForText(page, "#job .job-text span", "설치를 완료했어요.");
      await eventually(async () => (await page.evaluate(() => window.heard)).length > 0, "the result is announced");
      assert.deepEqual(await page.evaluate(() => [...new Set(window.heard)]), ["바닐라: 설치를 완료했어요."]);
      noProblems(problems);
    });
  });
});
