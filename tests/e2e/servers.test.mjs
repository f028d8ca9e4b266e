// The launcher's page in a real browser: saving, editing and joining servers, and what a refused
// action shows.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";

import {
  act,
  goTo,
  noProblems,
  open,
  reload,
  text,
  useBrowser,
  waitForText,
  withLauncher,
  writeJSONFile,
} from "./harness.mjs";
import { contrastProblems } from "./probes.mjs";

useBrowser();

const NO_OFFICIAL_LAUNCHER =
  "공식 Minecraft Launcher를 설치한 뒤 한 번 열고 닫아 주세요. Ulvo 설정에서 공식 다운로드를 열 수 있어요.";

describe("the page", () => {
  test("a server is saved, shown on the home page, edited, copied and deleted", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, problems, actions } = await open(launcher.url, {
        hash: "servers",
        permissions: ["clipboard-read", "clipboard-write"],
      });
      await waitForText(page, "#view .empty", "저장한 서버가 없어요.");
      assert.equal(await page.getAttribute('#server-form [name="address"]', "placeholder"), "play.example.com:25565");
      assert.equal(await page.getAttribute('#server-form [name="name"]', "maxlength"), "40");
      assert.equal(await page.getAttribute('#server-form [name="address"]', "maxlength"), "255");
      await page.fill('#server-form [name="name"]', "우리 서버");
      await page.fill('#server-form [name="address"]', "play.example.com:25565");
      await page.selectOption('#server-form [name="profile"]', "vanilla");
      assert.equal(await text(page, '#server-form [type="submit"]'), "서버 추가");
      await act(page, () => page.click('#server-form [type="submit"]'), "서버 목록을 저장했어요.");
      assert.deepEqual(actions.at(-1), { action: "server-save", id: "vanilla", name: "우리 서버", address: "play.example.com:25565", item: "" });
      assert.equal(await text(page, "#view .item strong"), "우리 서버");
      assert.equal(await page.inputValue('#server-form [name="name"]'), "", "the form is reset");
      assert.deepEqual(
        await page.locator("#view .item button").allTextContents(),
        ["▶ 접속", "공식 런처", "주소 복사", "편집", "삭제"],
      );
      const [saved] = JSON.parse(await readFile(path.join(launcher.dataDir, "servers.json"), "utf8"));
      assert.equal(saved.profile, "vanilla");

      await goTo(page, "home");
      assert.equal(await text(page, ".panel .item strong"), "우리 서버");
      assert.equal(await text(page, '.panel .item [data-action="server-play"]'), "접속");
      await goTo(page, "servers");

      await page.click('[data-action="server-edit"]');
      assert.equal(await page.inputValue('#server-form [name="name"]'), "우리 서버");
      assert.equal(await page.inputValue('#server-form [name="profile"]'), "vanilla");
      assert.equal(await text(page, '#server-form [type="submit"]'), "변경 저장");
      assert.equal(await page.evaluate(() => document.activeElement.name), "name");
      // Cancelling leaves the list as it was.
      await page.fill('#server-form [name="name"]', "바뀌지 않을 이름");
      await page.click('#server-form [data-action="server-edit"]');
      assert.equal(await text(page, '#server-form [type="submit"]'), "서버 추가");
      assert.equal(await page.inputValue('#server-form [name="name"]'), "");

      await page.click('[data-action="server-edit"]');
      await page.fill('#server-form [name="name"]', "우리 서버 2");
      await page.selectOption('#server-form [name="profile"]', "fabric");
      await act(page, () => page.click('#server-form [type="submit"]'), "서버 목록을 저장했어요.");
      assert.equal(await text(page, "#view .item strong"), "우리 서버 2");
      assert.equal(actions.at(-1).item, saved.id);
      const edited = JSON.parse(await readFile(path.join(launcher.dataDir, "servers.json"), "utf8"));
      assert.deepEqual(edited, [{ id: saved.id, name: "우리 서버 2", address: "play.example.com:25565", profile: "fabric" }]);

      await act(page, () => page.click('[data-action="server-copy"]'), "서버 주소를 복사했어요.");
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "play.example.com:25565");

      // Deleting asks first, in the row; cancelling keeps the server and gives the focus back.
      await page.click('[data-action="server-delete-ask"]');
      await waitForText(page, "#view .item .confirm-text", "이 서버를 목록에서 지울까요?");
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")), "우리 서버 2 삭제 확인");
      assert.equal(actions.filter((sent) => sent.action === "server-delete").length, 0, "nothing is sent before the confirmation");
      assert.deepEqual(await page.evaluate(contrastProblems), [], "contrast of the confirmation");
      await page.click('[aria-label="우리 서버 2 삭제 취소"]');
      await page.locator('#view .item [data-action="server-copy"]').waitFor();
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")), "우리 서버 2 삭제");
      assert.equal(JSON.parse(await readFile(path.join(launcher.dataDir, "servers.json"), "utf8")).length, 1);
      await page.click('[data-action="server-delete-ask"]');
      await act(page, () => page.click('[data-action="server-delete"]'), "서버 목록을 저장했어요.");
      await waitForText(page, "#view .empty", "저장한 서버가 없어요.");
      assert.deepEqual(JSON.parse(await readFile(path.join(launcher.dataDir, "servers.json"), "utf8")), []);
      noProblems(problems);
    });
  });

  test("a failing action shows the launcher's error as a red notice and frees the controls", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, problems } = await open(launcher.url, { hash: "servers" });
      await page.fill('#server-form [name="name"]', "서버");
      await page.fill('#server-form [name="address"]', "bad address!");
      const hostProblem = "호스트 이름은 영문, 숫자, 하이픈으로 된 부분을 점으로 이어 적어 주세요 (각 부분 63자까지).";
      await act(page, () => page.click('#server-form [type="submit"]'), "서버 이름과 주소를 확인해 주세요. 예: play.example.com:25565 " + hostProblem, "error");
      assert.equal(await page.getAttribute("#notice", "role"), "alert");
      // The field at fault says so itself, and has the focus.
      await waitForText(page, "#server-field-error", hostProblem);
      assert.equal(await page.getAttribute('#server-form [name="address"]', "aria-invalid"), "true");
      assert.equal(await page.getAttribute('#server-form [name="address"]', "aria-describedby"), "server-field-error");
      assert.equal(await page.getAttribute('#server-form [name="name"]', "aria-invalid"), null);
      assert.equal(await page.evaluate(() => document.activeElement.name), "address");
      await page.locator("#notice").evaluate((notice) => (notice.hidden = true));
      assert.deepEqual(await page.evaluate(contrastProblems), [], "contrast of the field's message");
      // The draft stays for the user to correct.
      assert.equal(await page.inputValue('#server-form [name="address"]'), "bad address!");
      assert.equal(await page.locator('#server-form [type="submit"]').isEnabled(), true);
      // A name of spaces only is empty to the launcher: now the name is the field at fault.
      await page.fill('#server-form [name="name"]', "   ");
      await page.fill('#server-form [name="address"]', "play.example.com:70000");
      await act(page, () => page.click('#server-form [type="submit"]'), "서버 이름과 주소를 확인해 주세요. 예: play.example.com:25565 서버 이름을 입력해 주세요.", "error");
      await waitForText(page, "#server-field-error", "서버 이름을 입력해 주세요.");
      assert.equal(await page.getAttribute('#server-form [name="name"]', "aria-invalid"), "true");
      assert.equal(await page.getAttribute('#server-form [name="address"]', "aria-invalid"), null);
      await page.fill('#server-form [name="name"]', "서버");
      await act(page, () => page.click('#server-form [type="submit"]'), "서버 이름과 주소를 확인해 주세요. 예: play.example.com:25565 포트는 1부터 65535까지예요.", "error");
      await waitForText(page, "#server-field-error", "포트는 1부터 65535까지예요.");
      assert.equal(await page.getAttribute('#server-form [name="address"]', "aria-invalid"), "true");

      // Without the official launcher's files there is nothing to open it with.
      await goTo(page, "settings");
      await act(page, () => page.click('[data-action="official-play"]'), NO_OFFICIAL_LAUNCHER, "error");
      assert.equal(await page.locator('[data-action="official-play"]').isEnabled(), true);
      const colours = await page.evaluate(() => getComputedStyle(document.getElementById("notice")).backgroundColor);
      assert.equal(colours, "rgb(43, 18, 21)", "error notices are red-toned");
      // The laptop GPU choice starts on; the player's off and on again are kept across a reload.
      const gpu = '[data-action="gpu-preference"]';
      assert.equal(await page.getAttribute(gpu, "aria-pressed"), "true");
      await act(page, () => page.click(gpu), "GPU 선택을 Windows 그래픽 설정에 맡길게요.");
      await page.locator(`${gpu}[aria-pressed="false"]`).waitFor();
      await reload(page);
      await page.locator(`${gpu}[aria-pressed="false"]`).waitFor();
      assert.equal(await text(page, gpu), "꺼짐");
      await act(page, () => page.click(gpu), "게임을 고성능 GPU로 실행하도록 설정했어요.");
      await page.locator(`${gpu}[aria-pressed="true"]`).waitFor();
      // The discover page shows a refused search where the results would be. The refusal is
      // played here: this launcher's client would otherwise ask the real Modrinth.
      const refusal = "api.modrinth.com 응답 오류 (HTTP 503)";
      await page.context().route(/\/api\/modrinth\?/, (route) => route.fulfill({ status: 400, json: { error: refusal } }));
      await goTo(page, "discover");
      await waitForText(page, "#results", refusal);
      // The tab is drawn at once, its results once the search is answered.
      await page.click('[data-action="market-resourcepack"]');
      assert.equal(await page.getAttribute('[data-action="market-resourcepack"]', "aria-selected"), "true");
      assert.equal(await page.getAttribute('#search-form [name="q"]', "placeholder"), "리소스팩 검색");
      await waitForText(page, "#results", refusal);
      // Mods need a Fabric profile; resource packs do not.
      await page.click('[data-action="market-mod"]');
      assert.equal(await page.getAttribute('[data-action="market-mod"]', "aria-selected"), "true");
      await page.selectOption('[data-select="profile"]', "vanilla");
      await waitForText(page, "#view .empty", "설치 대상을 Ulvo 클라이언트 또는 Fabric 프로필로 선택하세요.");
      noProblems(problems);
    });
  });

  test("a join the game job refuses leaves no green notice beside the refusal", async () => {
    const prepare = async (dataDir) => {
      await writeJSONFile(path.join(dataDir, "servers.json"), [{ id: "s1", name: "우리 서버", address: "play.example.com", profile: "vanilla" }]);
    };
    await withLauncher({ prepare }, async (launcher) => {
      const { page, context, problems } = await open(launcher.url, { hash: "servers" });
      // The launcher's real replies with a signed-in player and a job that starts and is then
      // refused, as a version that can be told no server at all is.
      let job = {};
      for (const route of ["/api/state", "/api/status"]) {
        await context.route(launcher.url + route, async (intercepted) => {
          try {
            const response = await intercepted.fetch();
            const body = await response.json();
            await intercepted.fulfill({ response, json: { ...body, job, account: { ...body.account, name: "Steve" } } });
          } catch {
            await intercepted.abort().catch(() => {});
          }
        });
      }
      await context.route(launcher.url + "/api/action", async (intercepted) => {
        if (JSON.parse(intercepted.request().postData() ?? "{}").action !== "server-play") return intercepted.continue();
        job = { profile: "vanilla", phase: "planning", detail: "게임 준비 중", done: 0, total: 0 };
        await intercepted.fulfill({ json: { message: "게임 준비를 시작했어요." } });
      });
      await reload(page);
      await act(page, () => page.click('[data-action="server-play"]'), "게임 준비를 시작했어요.");
      const refusal = "이 Minecraft 버전은 서버로 바로 접속할 수 없어요. 게임의 멀티플레이 메뉴를 사용해 주세요.";
      job = { profile: "vanilla", phase: "error", detail: refusal, done: 0, total: 0 };
      await page.locator('#job[data-phase="error"]').waitFor();
      await waitForText(page, "#job .job-text span", refusal);
      assert.equal(await page.locator("#notice").isVisible(), false, "the started notice is gone");
      noProblems(problems);
    });
  });

});
