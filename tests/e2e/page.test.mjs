// The launcher's page in a real browser: the real launcher binary on a throwaway data folder,
// driven through Debian's Chromium. Outside services are played by the HTTPS fake inside the
// test-only launcher program; nothing here reaches beyond loopback.
import assert from "node:assert/strict";
import { createServer, request as httpRequest } from "node:http";
import { appendFile, readFile, writeFile, mkdir, readdir } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

import {
  act,
  eventually,
  goTo,
  launchBrowser,
  launcherWithFakesPath,
  modJar,
  openPage,
  reload,
  screenshot,
  startLauncher,
  text,
  visit,
  waitForNotice,
  waitForPage,
  waitForText,
  writeJSONFile,
} from "./harness.mjs";

const PAGES = [
  ["home", "플레이"],
  ["profiles", "설치"],
  ["mods", "내 모드"],
  ["discover", "모드 둘러보기"],
  ["servers", "서버"],
  ["logs", "게임 로그"],
  ["crash", "크래시 분석"],
  ["settings", "설정"],
];
const NO_OFFICIAL_LAUNCHER =
  "공식 Minecraft Launcher를 설치한 뒤 한 번 열고 닫아 주세요. Ulvo 설정에서 공식 다운로드를 열 수 있어요.";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Browser contexts opened during one test, closed before its launcher stops so that no poll
// of the page outlives the launcher it talks to.
const contexts = [];

async function open(url, options) {
  const opened = await openPage(browser, url, options);
  contexts.push(opened.context);
  return opened;
}

async function withLauncher(options, body) {
  const launcher = await startLauncher(options);
  try {
    return await body(launcher);
  } finally {
    for (const context of contexts.splice(0)) await context.close();
    await launcher.stop();
  }
}

// The launcher's state view, read the way the page reads it.
async function launcherState(launcher) {
  const page = await (await fetch(launcher.url + "/")).text();
  const token = /name="kestro-token" content="([0-9a-f]{64})"/.exec(page)[1];
  const reply = await fetch(launcher.url + "/api/state", { headers: { "X-Kestro-Token": token } });
  assert.equal(reply.status, 200);
  return reply.json();
}

function noProblems(problems) {
  assert.deepEqual(problems, [], "the console stays free of errors");
}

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

  test("values from the launcher are shown as text, never as markup, and Modrinth results are listed", async () => {
    const hostile = `<img src="x" class="injected">"'&amp;`;
    const prepare = async (dataDir) => {
      await writeJSONFile(path.join(dataDir, "profiles.json"), [{ id: "custom-1", name: hostile, game: "1.20.1", kind: "fabric", ram: 4 }]);
      await writeJSONFile(path.join(dataDir, "servers.json"), [{ id: "s1", name: hostile, address: "play.example.com", profile: "custom-1" }]);
      await writeJSONFile(path.join(dataDir, "crash-analysis", "custom-1.json"), {
        cause: hostile,
        suggestion: hostile,
        mods: [hostile],
        source: hostile,
        time: "2026-03-01T12:00:00+09:00",
      });
      const mods = path.join(dataDir, "instances", "custom-1", "mods");
      await mkdir(mods, { recursive: true });
      await writeFile(path.join(mods, "local-evil.jar"), modJar("evil", hostile, "1.0"));
      await writeFile(path.join(mods, "modrinth-BBBBBBBB.jar"), modJar("sodium", "Sodium", "0.6.0"));
      await writeFile(path.join(mods, "modrinth-CCCCCCCC.jar.disabled"), modJar("lithium", "Lithium", "0.11.2"));
    };
    await withLauncher({ prepare, binary: launcherWithFakesPath }, async (launcher) => {
      const { page, context, problems, actions } = await open(launcher.url);
      // The search's answer is played here, with hostile text in every field.
      const searches = [];
      await context.route(/\/api\/modrinth\?/, (route) => {
        searches.push(Object.fromEntries(new URL(route.request().url()).searchParams));
        route.fulfill({
          json: [
            { project_id: "AAAAAAAA", title: hostile, description: hostile, author: hostile, downloads: 12345 },
            { project_id: "BBBBBBBB", title: "Sodium", description: "빠른 렌더링", author: "jellysquid", downloads: 98765432 },
            { project_id: "CCCCCCCC", title: "Lithium", description: "게임 로직 최적화", author: "jellysquid", downloads: 5400 },
          ],
        });
      });
      await page.selectOption('[data-select="profile"]', "custom-1");
      const shows = async (where) => {
        assert.equal(await page.locator(".injected").count(), 0, `no markup from the launcher on ${where}`);
        assert.ok((await page.locator("#view").textContent()).includes(hostile), `the text itself on ${where}`);
      };
      await waitForText(page, ".playbar-info strong", hostile);
      await shows("home");
      for (const name of ["profiles", "mods", "servers", "crash", "settings"]) {
        await goTo(page, name);
        if (name === "crash") await page.locator(".report").waitFor();
        await shows(name);
      }
      await page.keyboard.press("Control+k");
      await page.keyboard.type("play.example");
      assert.deepEqual(await page.locator(".quick-entry span").allTextContents(), [hostile]);
      assert.equal(await page.locator(".injected").count(), 0);
      await page.keyboard.press("Escape");

      await goTo(page, "discover");
      await page.locator("#results .result").first().waitFor();
      await shows("discover");
      assert.deepEqual(searches, [{ id: "custom-1", q: "", type: "mod" }], "entering the page searched once, with an empty query");
      assert.deepEqual(await page.locator("#results .result .muted").allTextContents(), [
        `${hostile} · 다운로드 1.2만`,
        "jellysquid · 다운로드 9876.5만",
        "jellysquid · 다운로드 5.4천",
      ]);
      // A project whose file is already in the mods folder reads "설치됨", and says so when it is
      // switched off: installing it again is no way to switch it on.
      assert.deepEqual(await page.locator("#results .item-actions").allTextContents(), ["설치", "설치됨", "설치됨 · 꺼짐"]);
      await screenshot(page, "discover-results-1280");
      assert.deepEqual(await page.evaluate(layoutProblems), [], "the result list fits");

      await page.fill('#search-form [name="q"]', "  소듐  ");
      await page.press('#search-form [name="q"]', "Enter");
      // The search draws its waiting line at once and the rows with the answer.
      await page.locator("#results .result").first().waitFor();
      assert.deepEqual(searches[1], { id: "custom-1", q: "소듐", type: "mod" });
      // Coming back shows the stored search rather than a new one.
      await goTo(page, "home");
      await goTo(page, "discover");
      assert.equal(await page.locator("#results .result").count(), 3);
      assert.equal(await page.inputValue('#search-form [name="q"]'), "소듐");
      assert.equal(searches.length, 2);

      // The fake's Modrinth has no such project, and the launcher says so.
      await act(page, () => page.click('#results [data-action="mod-discover-install"]'), "api.modrinth.com 응답 오류 (HTTP 404)", "error");
      assert.deepEqual(actions.at(-1), { action: "mod-discover-install", id: "custom-1", item: "AAAAAAAA", projectType: "mod" });
      // A click puts the notice away; it floats over the page, so the list is measured without it.
      await page.click("#notice");
      await page.locator("#notice").waitFor({ state: "hidden" });
      await page.setViewportSize({ width: 400, height: 900 });
      await screenshot(page, "discover-results-400");
      assert.deepEqual(await page.evaluate(layoutProblems), [], "the result list fits at 400 pixels");

      // A suspected mod of a crash leads to a search for it among mods.
      await goTo(page, "crash");
      await page.click('#view [data-action="crash-search"]');
      await waitForPage(page, "discover");
      await eventually(() => searches.length === 3, "the crash search");
      assert.deepEqual(searches[2], { id: "custom-1", q: hostile, type: "mod" });
      noProblems(problems);
    });
  });

  test("markup typed into a profile or server name stays text wherever it is drawn, and the page's template refuses to let it out", async () => {
    const profileName = "<img src=x onerror=alert(1)>";
    const serverName = `"><b class="out">깨짐</b>`;
    await withLauncher({}, async (launcher) => {
      const { page, problems, actions } = await open(launcher.url);
      await eventually(async () => (await page.locator('[data-select="version"] option').count()) === 66, "versions");
      // Nothing from a name may become an element (the policy would stop a handler from running,
      // so the element itself is what to look for).
      const noElements = async (where) => {
        assert.equal(await page.locator('img[src="x"], b.out, [onerror], [onfocus]').count(), 0, `no element from a name on ${where}`);
      };

      // Both names go through the real forms and the launcher's checks.
      await page.click('[data-action="new"]');
      await page.fill('#new-profile-form [name="name"]', profileName);
      await page.fill('#new-profile-form [name="game"]', "1.20.1");
      await page.selectOption('#new-profile-form [name="kind"]', "vanilla");
      await act(page, () => page.click('#new-profile-form [type="submit"]'), "프로필을 만들었어요.");
      const profileId = await page.inputValue('[data-select="profile"]');
      assert.match(profileId, /^custom-\d+$/);
      assert.equal(await text(page, ".playbar-info strong"), profileName);
      assert.equal(await text(page, '[data-select="profile"] option:checked'), `${profileName} · 1.20.1 바닐라`);
      await noElements("home");

      await goTo(page, "servers");
      await page.fill('#server-form [name="name"]', serverName);
      await page.fill('#server-form [name="address"]', "play.example.com");
      await act(page, () => page.click('#server-form [type="submit"]'), "서버 목록을 저장했어요.");
      assert.deepEqual(actions.at(-1), { action: "server-save", id: profileId, name: serverName, address: "play.example.com", item: "" });
      assert.equal(await text(page, "#view .item strong"), serverName);
      assert.equal(await text(page, "#view .item .muted.small"), profileName);
      await noElements("the server list");
      // In an attribute value: the edit form's field holds the name exactly.
      await page.click('[data-action="server-edit"]');
      assert.equal(await page.inputValue('#server-form [name="name"]'), serverName);
      await noElements("the server form");
      await page.click('#server-form [data-action="server-edit"]');

      await goTo(page, "home");
      assert.equal(await text(page, ".panel .item strong"), serverName);
      await noElements("the home list");
      await goTo(page, "profiles");
      assert.equal(await text(page, `.card[data-profile="${profileId}"] .card-name`), profileName);
      assert.equal(await text(page, ".detail h2"), profileName);
      await noElements("profiles");
      await goTo(page, "settings");
      assert.ok((await page.locator("#view").textContent()).includes(`${profileName} 프로필을 공식 Minecraft Launcher에 설치하고 실행해요.`));
      await noElements("settings");
      await page.keyboard.press("Control+k");
      await page.keyboard.type("깨짐");
      assert.deepEqual(await page.locator(".quick-entry span").allTextContents(), [serverName]);
      await noElements("the quick dialog");
      await page.keyboard.press("Escape");

      // The page's one template: values are escaped in text and quoted attributes, and a value
      // where it could start an attribute or a tag, or a plain string put into an element, is
      // refused rather than escaped and hoped for the best.
      const made = await page.evaluate(async (name) => {
        const { html, flag, put } = await import("/modules/html.js");
        const attempt = (run) => {
          try {
            run();
            return "allowed";
          } catch {
            return "refused";
          }
        };
        return {
          text: String(html`<p>${name}</p>`),
          attribute: String(html`<p title="${name}" data-x='${name}'></p>`),
          nested: String(html`<ul>${[html`<li${flag("hidden", true)}>${name}</li>`, name]}</ul>`),
          unquoted: attempt(() => html`<p title=${name}></p>`),
          inTag: attempt(() => html`<p ${"onclick=go()"}></p>`),
          tagName: attempt(() => html`<${"img src=x"}>`),
          plainString: attempt(() => put(document.createElement("div"), name)),
        };
      }, serverName);
      const escaped = "&quot;&gt;&lt;b class=&quot;out&quot;&gt;깨짐&lt;/b&gt;";
      assert.deepEqual(made, {
        text: `<p>${escaped}</p>`,
        attribute: `<p title="${escaped}" data-x='${escaped}'></p>`,
        nested: `<ul><li hidden>${escaped}</li>${escaped}</ul>`,
        unquoted: "refused",
        inTag: "refused",
        tagName: "refused",
        plainString: "refused",
      });
      noProblems(problems);
    });
  });

  test("the page works under its Content-Security-Policy and other origins cannot use the API", async () => {
    await withLauncher({}, async (launcher) => {
      const served = await fetch(launcher.url + "/");
      assert.equal(
        served.headers.get("content-security-policy"),
        "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self' https://cdn.modrinth.com; base-uri 'none'; frame-ancestors 'none'; form-action 'none'",
      );
      assert.match(await served.text(), /<p class="loading">프로필을 불러오는 중…<\/p>/);

      const { page, problems } = await open(launcher.url);
      for (const [name] of PAGES) await visit(page, launcher.url, name);
      noProblems(problems);
      // The policy is really in force: an inline script is refused and says so.
      await page.evaluate(() => {
        const script = document.createElement("script");
        script.textContent = "window.inlineRan = true";
        document.body.append(script);
      });
      assert.equal(await page.evaluate(() => window.inlineRan ?? false), false);
      await eventually(async () => problems.some((p) => /Executing inline script violates the following Content Security Policy directive/.test(p)), "a refusal on the console");
      const token = await page.getAttribute('meta[name="kestro-token"]', "content");

      // A page of another origin on the same machine, even one that knows the token.
      const other = createServer((request, response) => {
        response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
        response.end("<!doctype html><title>other</title><p>other</p>");
      });
      await new Promise((resolve) => other.listen(0, "127.0.0.1", resolve));
      try {
        const otherURL = `http://127.0.0.1:${other.address().port}`;
        const strangerContext = await browser.newContext();
        contexts.push(strangerContext);
        const stranger = await strangerContext.newPage();
        await stranger.goto(otherURL + "/");
        const outcome = await stranger.evaluate(
          async ({ url, token }) => {
            const attempt = async (run) => {
              try {
                const response = await run();
                return response.type === "opaque" ? "opaque" : `status ${response.status}`;
              } catch (error) {
                return "refused";
              }
            };
            const save = JSON.stringify({ action: "server-save", name: "x", address: "example.com", id: "client", item: "" });
            return {
              readPage: await attempt(() => fetch(url + "/")),
              stateWithToken: await attempt(() => fetch(url + "/api/state", { headers: { "X-Kestro-Token": token } })),
              actionWithToken: await attempt(() =>
                fetch(url + "/api/action", { method: "POST", headers: { "X-Kestro-Token": token, "Content-Type": "application/json" }, body: save }),
              ),
              blindAction: await attempt(() => fetch(url + "/api/action", { method: "POST", mode: "no-cors", headers: { "Content-Type": "text/plain" }, body: save })),
            };
          },
          { url: launcher.url, token },
        );
        assert.deepEqual(outcome, { readPage: "refused", stateWithToken: "refused", actionWithToken: "refused", blindAction: "opaque" });
        // The blind request reached the launcher and changed nothing.
        assert.deepEqual((await launcherState(launcher)).servers, []);

        // Even with the token, a foreign Origin is refused by the launcher itself.
        const refused = await new Promise((resolve, reject) => {
          const target = new URL(launcher.url + "/api/state");
          const request = httpRequest(
            { host: target.hostname, port: target.port, path: target.pathname, headers: { "X-Kestro-Token": token, Origin: otherURL } },
            (response) => {
              let body = "";
              response.on("data", (chunk) => (body += chunk));
              response.on("end", () => resolve([response.statusCode, body]));
            },
          );
          request.on("error", reject);
          request.end();
        });
        assert.deepEqual(refused, [403, "Forbidden\n"]);
      } finally {
        other.close();
      }
    });
  });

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

describe("Modrinth discovery", () => {
  // The launcher with fakes serves a small catalog for 1.21.11, the version of the client
  // profile the page selects first: Trail Maps requires Trail Core, which requires Trail Base,
  // and Sodium, which the client runtime carries.
  test("a search shows rows, and installing a mod writes it with its dependencies", async () => {
    await withLauncher({ binary: launcherWithFakesPath }, async (launcher) => {
      const { page, problems, actions } = await open(launcher.url, { hash: "discover" });
      const searches = [];
      page.on("request", (r) => {
        if (new URL(r.url()).pathname === "/api/modrinth") searches.push(Object.fromEntries(new URL(r.url()).searchParams));
      });
      await eventually(async () => (await page.locator("#results .result").count()) === 4, "four results");
      assert.deepEqual(await page.locator("#results .result strong").allTextContents(), ["Trail Maps", "Trail Core", "Trail Base", "Server Tools"]);
      assert.equal(await text(page, "#results .result .description"), "지나온 길을 지도에 남겨요.");
      assert.equal(await text(page, "#results .result .muted"), "kestro-test · 다운로드 123.5만");

      await page.fill('#search-form [name="q"]', "BASE");
      await page.press('#search-form [name="q"]', "Enter");
      await eventually(async () => (await page.locator("#results .result").count()) === 1, "one result for the query");
      assert.equal(await text(page, "#results .result strong"), "Trail Base");
      assert.deepEqual(searches.at(-1), { id: "client", q: "BASE", type: "mod" });
      await page.fill('#search-form [name="q"]', "없는 모드");
      await page.press('#search-form [name="q"]', "Enter");
      await waitForText(page, "#results .empty", "이 버전에 맞는 모드를 찾지 못했어요.");
      await page.fill('#search-form [name="q"]', "trail");
      await page.press('#search-form [name="q"]', "Enter");
      await eventually(async () => (await page.locator("#results .result").count()) === 3, "three results for trail");

      await act(page, () => page.click('#results [data-action="mod-discover-install"][data-item="TRAILMAP"]'), "Trail Maps와 필수 모드 2개를 설치했어요.");
      assert.deepEqual(actions.at(-1), { action: "mod-discover-install", id: "client", item: "TRAILMAP", projectType: "mod" });
      const folder = path.join(launcher.dataDir, "instances", "client", "mods");
      assert.deepEqual((await readdir(folder)).sort(), ["modrinth-TRA1LBA5.jar", "modrinth-TRA1LC0R.jar", "modrinth-TRAILMAP.jar"]);
      // Every installed project reads "설치됨" now, without a new search.
      assert.deepEqual(await page.locator("#results .item-actions").allTextContents(), ["설치됨", "설치됨", "설치됨"]);
      await screenshot(page, "discover-installed-1280");

      // A server-only mod is refused with the launcher's reason, and nothing is written.
      await page.fill('#search-form [name="q"]', "");
      await page.press('#search-form [name="q"]', "Enter");
      await page.locator('#results [data-action="mod-discover-install"][data-item="SERVERON"]').waitFor();
      await act(page, () => page.click('#results [data-action="mod-discover-install"][data-item="SERVERON"]'), "클라이언트에 설치할 수 없는 모드예요 (Server Tools 1.0.0).", "error");
      assert.equal((await readdir(folder)).length, 3);

      // The mods page lists what was installed.
      await goTo(page, "mods");
      const listed = await page.locator("#view .item strong").allTextContents();
      for (const name of ["Trail Maps", "Trail Core", "Trail Base"]) assert.ok(listed.includes(name), name);
      // Switched off there, a mod still reads as installed here, and offers no install: the
      // launcher refuses one that is in the folder but off.
      await act(page, () => page.click('[data-action="mod-toggle"][data-item="modrinth-TRA1LBA5.jar"]'), "모드 설정을 저장했어요.");
      await goTo(page, "discover");
      assert.deepEqual(await page.locator("#results .result strong").allTextContents(), ["Trail Maps", "Trail Core", "Trail Base", "Server Tools"]);
      assert.deepEqual(await page.locator("#results .item-actions").allTextContents(), ["설치됨", "설치됨", "설치됨 · 꺼짐", "설치"]);
      noProblems(problems);
    });
  });
});

describe("where mods come from and what they need", () => {
  // A PNG of one pixel, answering the icon the page loads from Modrinth's CDN: nothing leaves
  // loopback.
  const PIXEL = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==", "base64");

  test("the list shows each mod's source, link and icon, what it needs and what needs it; removing warns, offers the orphans and restores", async () => {
    await withLauncher({ binary: launcherWithFakesPath }, async (launcher) => {
      const { page, context, problems, actions } = await open(launcher.url, { hash: "discover" });
      const icons = [];
      await context.route("https://cdn.modrinth.com/**", (route) => {
        icons.push(route.request().url());
        return route.fulfill({ status: 200, contentType: "image/png", body: PIXEL });
      });
      await page.locator('#results [data-action="mod-discover-install"][data-item="TRAILMAP"]').waitFor();
      await act(page, () => page.click('#results [data-action="mod-discover-install"][data-item="TRAILMAP"]'), "Trail Maps와 필수 모드 2개를 설치했어요.");
      await goTo(page, "mods");
      const row = (file) => page.locator("#view .item", { has: page.locator(`[data-action="mod-toggle"][data-item="${file}"]`) });
      const maps = row("modrinth-TRAILMAP.jar");
      const core = row("modrinth-TRA1LC0R.jar");
      const base = row("modrinth-TRA1LBA5.jar");
      // Before the player asks, the list says plainly that it does not know.
      assert.equal(await maps.locator(".mod-source").textContent(), "출처 확인 전");

      await act(page, () => page.click('[data-action="mod-sources"]'), "모드 3개의 출처를 확인했어요.");
      assert.equal((await maps.locator(".mod-source").textContent()).trim(), "Modrinth · Project TRAILMAP · 1.0.0");
      assert.equal(await maps.locator(".mod-source a").getAttribute("href"), "https://modrinth.com/mod/TRAILMAP");
      await eventually(async () => icons.length > 0, "the icon asked of the CDN");
      assert.equal(await maps.locator("img.mod-icon").getAttribute("src"), "https://cdn.modrinth.com/data/TRAILMAP/icon.png");
      // Sodium is the client runtime's; the optional dependency is not a requirement.
      assert.equal(await maps.locator(".mod-links").first().textContent(), "필요한 모드: Trail Core, Sodium");
      assert.deepEqual(await core.locator(".mod-links").allTextContents(), ["필요한 모드: Trail Base", "이 모드가 필요한 모드: Trail Maps"]);

      // At each width the list names every control once, reads at 4.5:1 and starts at its heading.
      for (const width of [1280, 700, 400]) {
        await page.setViewportSize({ width, height: 900 });
        await goTo(page, "home");
        await goTo(page, "mods");
        await eventually(async () => (await page.evaluate(() => document.activeElement.tagName)) === "H1", `the focus on the heading at ${width}`);
        const controls = controlsOf(await page.locator("body").ariaSnapshot());
        for (const name of ["출처 확인", "Trail Core 삭제", "Project TRAILMAP"]) assert.ok(controls.some((c) => c.name === name), `${name} at ${width}`);
        assert.deepEqual(nameProblems(controls), [], `names at ${width}`);
        assert.deepEqual(await page.evaluate(hiddenLabelProblems), [], `visible words in the names at ${width}`);
        assert.deepEqual(await page.evaluate(contrastProblems), [], `contrast at ${width}`);
        await screenshot(page, `mods-sources-${width}`);
      }

      // A library an enabled mod needs is not removed; the launcher names who needs it.
      const folder = path.join(launcher.dataDir, "instances", "client", "mods");
      const coreBytes = await readFile(path.join(folder, "modrinth-TRA1LC0R.jar"));
      await act(page, () => core.locator('[data-action="mod-remove-ask"]').click(), "Trail Maps를 먼저 끈 뒤 Trail Core를 삭제할 수 있어요.", "error");
      assert.ok((await readdir(folder)).includes("modrinth-TRA1LC0R.jar"));

      // With Trail Maps off, removing Trail Core warns first, then offers Trail Base, which only it needed.
      await act(page, () => page.click('[data-action="mod-toggle"][data-item="modrinth-TRAILMAP.jar"]'), "모드 설정을 저장했어요.");
      await core.locator('[data-action="mod-remove-ask"]').click();
      await waitForText(page, "#confirm-title", "Trail Core 모드를 삭제할까요?");
      assert.match(await text(page, "#confirm-text"), /이 모드가 필요한 모드: Trail Maps\./);
      await page.click("#confirm-yes");
      await waitForText(page, "#confirm-title", "필요 없어진 모드도 삭제할까요?");
      assert.match(await text(page, "#confirm-text"), /Trail Core 모드만 필요로 하던 모드: Trail Base\./);
      await act(page, () => page.click("#confirm-yes"), "Trail Base 모드를 삭제했어요. 지운 모드 목록에서 되돌릴 수 있어요.");
      assert.deepEqual(actions.slice(-2), [
        { action: "mod-remove", id: "client", item: "modrinth-TRA1LC0R.jar" },
        { action: "mod-remove", id: "client", items: ["modrinth-TRA1LBA5.jar"] },
      ]);
      assert.deepEqual((await readdir(folder)).sort(), ["modrinth-TRAILMAP.jar.disabled"]);
      assert.deepEqual(await page.locator(".mod-trash .item strong").allTextContents(), ["Trail Base", "Trail Core"]);
      assert.equal(await base.count(), 0);

      // Restored, the file comes back byte for byte and the list knows it again without asking.
      await act(page, () => page.click('[data-action="mod-restore"][aria-label="Trail Core 되돌리기"]'), "Trail Core 모드를 되돌렸어요.");
      await act(page, () => page.click('[data-action="mod-restore"][aria-label="Trail Base 되돌리기"]'), "Trail Base 모드를 되돌렸어요.");
      assert.deepEqual(await readFile(path.join(folder, "modrinth-TRA1LC0R.jar")), coreBytes);
      assert.equal(await page.locator(".mod-trash").count(), 0);
      assert.equal((await core.locator(".mod-source").textContent()).trim(), "Modrinth · Project TRA1LC0R · 1.0.0");

      // Switching Trail Maps on while Trail Core is off asks to switch it on too.
      await act(page, () => page.click('[data-action="mod-toggle"][data-item="modrinth-TRA1LC0R.jar"]'), "모드 설정을 저장했어요.");
      await page.click('[data-action="mod-toggle"][data-item="modrinth-TRAILMAP.jar.disabled"]');
      await waitForText(page, "#confirm-title", "Trail Maps 모드를 켤까요?");
      assert.equal(await text(page, "#confirm-text"), "이 모드에 필요한 모드가 꺼져 있어요: Trail Core. 함께 켤까요?");
      await act(page, () => page.click("#confirm-yes"), "모드 설정을 저장했어요. Trail Core도 함께 켰어요.");
      assert.deepEqual(actions.at(-1), { action: "mod-toggle", id: "client", item: "modrinth-TRAILMAP.jar.disabled", enabled: true, withRequired: true });
      assert.deepEqual((await readdir(folder)).sort(), ["modrinth-TRA1LBA5.jar", "modrinth-TRA1LC0R.jar", "modrinth-TRAILMAP.jar"]);
      assert.ok(icons.every((url) => url === "https://cdn.modrinth.com/data/TRAILMAP/icon.png"), icons.join(", "));
      noProblems(problems);
    });
  });
});

// The game's logs as the page shows them. The launcher serves them redacted in capped ranges;
// the page holds the rows and draws only the lines in view.
describe("the game log", () => {
  const fixtures = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "fixtures", "logs");
  const LINES = 200000;
  const lineOf = (i) => {
    if (i === 5) return `[12:00:00] [main/INFO]: Launching with --accessToken secret-abc-123 --userType msa`;
    if (i === 77777) return `[12:00:00] [Render thread/INFO]: 바늘 찾기 77777`;
    if (i % 1000 === 999) return `[12:00:01] [Render thread/ERROR]: Could not read C:\\Users\\jane\\AppData\\Roaming\\x${i}.json`;
    if (i % 500 === 0) return `[12:00:02] [Worker-Main-1/WARN]: slow tick ${i}`;
    return `[12:00:03] [Render thread/INFO]: line ${i}`;
  };
  const lineCount = (page) => page.locator(".log-line").count();
  const shownTexts = (page) => page.locator(".log-line").allTextContents();

  test("a 200,000-line log scrolls with a few hundred lines drawn, is searched, filtered and copied redacted", async () => {
    const prepare = async (dataDir) => {
      const lines = [];
      for (let i = 0; i < LINES; i++) lines.push(lineOf(i));
      const folder = path.join(dataDir, "instances", "client");
      await mkdir(folder, { recursive: true });
      await writeFile(path.join(folder, "kestro-launch.log"), lines.join("\n") + "\n");
    };
    await withLauncher({ prepare }, async (launcher) => {
      const { page, problems } = await open(launcher.url, { hash: "logs", permissions: ["clipboard-read", "clipboard-write"] });
      await eventually(async () => (await text(page, ".log-status")) === "200,000줄", "the whole log read", 60000);
      const scroller = page.locator(".log-scroll");
      // At the start, then at the end: the lines there are drawn, and only a window of them.
      await scroller.evaluate((element) => {
        element.scrollTop = 0;
      });
      await page.locator(".log-line", { hasText: "[12:00:03] [Render thread/INFO]: line 1" }).first().waitFor();
      assert.ok((await lineCount(page)) <= 300, `${await lineCount(page)} lines drawn at the start`);
      await scroller.evaluate((element) => {
        element.scrollTop = element.scrollHeight;
      });
      await page.locator(".log-line", { hasText: "line 199998" }).waitFor();
      assert.ok((await lineCount(page)) <= 300, `${await lineCount(page)} lines drawn at the end`);
      assert.ok((await shownTexts(page)).includes("[12:00:01] [Render thread/ERROR]: Could not read C:\\Users\\<사용자>\\AppData\\Roaming\\x199999.json"));

      // Search: a hit far from the end is brought into view and highlighted.
      await page.fill(".log-search", "바늘 찾기 77777");
      await waitForText(page, ".log-count", "1 / 1");
      await waitForText(page, ".log-line.current-match mark.current", "바늘 찾기 77777");
      await page.fill(".log-search", "users");
      await waitForText(page, ".log-count", "1 / 200");
      await page.click("text=다음 결과");
      await waitForText(page, ".log-count", "2 / 200");
      await waitForText(page, ".log-line.current-match", "[12:00:01] [Render thread/ERROR]: Could not read C:\\Users\\<사용자>\\AppData\\Roaming\\x1999.json");
      await page.click("text=이전 결과");
      await page.click("text=이전 결과");
      await waitForText(page, ".log-count", "200 / 200");
      await waitForText(page, ".log-line.current-match", "[12:00:01] [Render thread/ERROR]: Could not read C:\\Users\\<사용자>\\AppData\\Roaming\\x199999.json");
      assert.ok((await lineCount(page)) <= 300);

      // The level filter: without 정보 only warnings and errors, without 경고 only errors.
      await page.fill(".log-search", "");
      await page.getByRole("button", { name: "정보", exact: true }).click();
      await eventually(async () => (await page.locator(".log-line.level-info").count()) === 0 && (await lineCount(page)) > 0, "only warnings and errors");
      assert.ok((await page.locator(".log-line.level-warn").count()) > 0);
      await page.getByRole("button", { name: "경고", exact: true }).click();
      await eventually(async () => (await page.locator(".log-line:not(.level-error)").count()) === 0 && (await lineCount(page)) > 0, "only errors");
      assert.equal(await page.getByRole("button", { name: "경고", exact: true }).getAttribute("aria-pressed"), "false");
      await page.getByRole("button", { name: "정보", exact: true }).click();
      await page.getByRole("button", { name: "경고", exact: true }).click();
      await eventually(async () => (await page.locator(".log-line.level-info").count()) > 0, "every level again");

      // Copy all: the whole log, as the launcher redacted it, line for line.
      await act(page, () => page.click("text=전체 복사"), "로그를 복사했어요.");
      const copied = await page.evaluate(() => navigator.clipboard.readText());
      const copiedLines = copied.split("\n");
      assert.equal(copiedLines.length, LINES + 1);
      assert.equal(copiedLines[0], lineOf(0));
      assert.equal(copiedLines[5], "[12:00:00] [main/INFO]: Launching with --accessToken <숨김> --userType msa");
      assert.equal(copiedLines[999], "[12:00:01] [Render thread/ERROR]: Could not read C:\\Users\\<사용자>\\AppData\\Roaming\\x999.json");
      assert.ok(!copied.includes("jane") && !copied.includes("secret-abc-123"));

      // Copy the selection: what is selected of the drawn lines.
      const selected = await page.evaluate(() => {
        const line = [...document.querySelectorAll(".log-line")].find((element) => element.textContent.includes("line 199998"));
        const range = document.createRange();
        range.selectNodeContents(line);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        return line.textContent;
      });
      await act(page, () => page.click("text=선택 복사"), "로그를 복사했어요.");
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), selected);
      noProblems(problems);
    });
  });

  test("a run that starts is read from the start of its new launch log, and the run before is offered", async () => {
    let folder;
    const prepare = async (dataDir) => {
      folder = path.join(dataDir, "instances", "client");
      await mkdir(folder, { recursive: true });
      await writeFile(path.join(folder, "kestro-launch.log"), "[12:00:00] [main/INFO]: 지난 실행\n");
    };
    await withLauncher({ prepare }, async (launcher) => {
      const { page, context, problems } = await open(launcher.url, { hash: "logs" });
      let job = { profile: "client", phase: "download", detail: "게임 파일 확인 및 다운로드", done: 1, total: 2 };
      await replaceInReplies(context, launcher.url, "job", () => job);
      await reload(page);
      await page.locator(".log-line", { hasText: "지난 실행" }).waitFor();
      // What the launcher does as the game starts: the last run's log is kept, and the new one
      // has grown past where the view had read before the view learns of the start.
      const lines = ["[12:00:10] [main/INFO]: 새 실행의 첫 줄"];
      for (let i = 0; i < 5; i++) lines.push(`[12:00:11] [main/INFO]: 새 실행 ${i}`);
      await writeFile(path.join(folder, "kestro-launch.previous.log"), "[12:00:00] [main/INFO]: 지난 실행\n");
      await writeFile(path.join(folder, "kestro-launch.log"), lines.join("\n") + "\n");
      job = { profile: "client", phase: "running", detail: "Minecraft가 실행 중이에요.", done: 2, total: 2 };
      await page.locator(".log-line", { hasText: "새 실행의 첫 줄" }).waitFor();
      await page.locator(".log-line", { hasText: "새 실행 4" }).waitFor();
      assert.deepEqual(await shownTexts(page), lines);
      await page.locator('.log-file option[value="kestro-launch.previous.log"]').waitFor({ state: "attached" });
      noProblems(problems);
    });
  });

  test("the view follows a log as it grows, and older logs in both layouts are picked, searched and filtered", async () => {
    const plain = await readFile(path.join(fixtures, "vanilla-1.21.5-startup.text.log"));
    const xml = await readFile(path.join(fixtures, "vanilla-1.21.5-startup.xml.log"), "utf8");
    const failing =
      '  <log4j:Event logger="fqq" timestamp="1745005160000" level="ERROR" thread="Render thread">\n' +
      "    <log4j:Message><![CDATA[Failed to load C:\\Users\\jane\\x.png]]></log4j:Message>\n" +
      "    <log4j:Throwable><![CDATA[java.io.FileNotFoundException: x.png\n\tat a.B.c(B.java:1)\n]]></log4j:Throwable>\n" +
      "  </log4j:Event>\n";
    let launchLog;
    const prepare = async (dataDir) => {
      const folder = path.join(dataDir, "instances", "client");
      launchLog = path.join(folder, "kestro-launch.log");
      await mkdir(path.join(folder, "logs"), { recursive: true });
      await writeFile(launchLog, "[12:00:00] [main/INFO]: first\n[12:00:01] [main/INFO]: second\n");
      await writeFile(path.join(folder, "logs", "latest.log"), xml + failing);
      await writeFile(path.join(folder, "logs", "2026-12-30-1.log.gz"), gzipSync(plain));
    };
    await withLauncher({ prepare }, async (launcher) => {
      const { page, problems } = await open(launcher.url, { hash: "logs" });
      await page.locator(".log-line", { hasText: "second" }).waitFor();
      assert.equal(await page.locator(".log-file").inputValue(), "kestro-launch.log");
      // Lines the game writes while the view is open come into it.
      await appendFile(launchLog, "[12:00:02] [Render thread/WARN]: 새로 쓴 줄\n");
      await waitForText(page, ".log-line.level-warn", "[12:00:02] [Render thread/WARN]: 새로 쓴 줄");

      // The game's own log in the XML layout: rows with their levels; the error's stack trace
      // goes with it through the filter.
      await page.selectOption(".log-file", "logs/latest.log");
      await page.locator(".log-line", { hasText: "Setting user: Ryexandrite" }).waitFor();
      await page.getByRole("button", { name: "정보", exact: true }).click();
      await eventually(async () => (await lineCount(page)) === 4, "the warning, the error and its stack trace");
      await page.getByRole("button", { name: "경고", exact: true }).click();
      await eventually(async () => (await lineCount(page)) === 3, "the error and its stack trace alone");
      assert.deepEqual((await shownTexts(page)).slice(1), ["java.io.FileNotFoundException: x.png", "\tat a.B.c(B.java:1)"]);
      assert.match((await shownTexts(page))[0], /^\[\d\d:\d\d:\d\d\] \[Render thread\/ERROR\]: Failed to load C:\\Users\\<사용자>\\x\.png$/);
      await page.fill(".log-search", "filenotfound");
      await waitForText(page, ".log-count", "1 / 1");
      await page.getByRole("button", { name: "정보", exact: true }).click();
      await page.getByRole("button", { name: "경고", exact: true }).click();

      // An older compressed log in the plain layout.
      await page.fill(".log-search", "atlas/gui");
      await page.selectOption(".log-file", "logs/2026-12-30-1.log.gz");
      await waitForText(page, ".log-count", "1 / 1");
      await waitForText(page, ".log-line.current-match", "[12:51:00] [Render thread/INFO]: Created: 1024x512x0 minecraft:textures/atlas/gui.png-atlas");
      await waitForText(page, ".log-status", "25줄");
      noProblems(problems);
    });
  });
});

// Text that sticks out of the window, is cut off by a box around it, or lies on other text.
function layoutProblems(rootSelector) {
  const problems = [];
  const width = document.documentElement.clientWidth;
  if (!rootSelector && document.documentElement.scrollWidth > width + 1) {
    problems.push(`the page is wider than the window: ${document.documentElement.scrollWidth} > ${width}`);
  }
  const root = rootSelector ? document.querySelector(rootSelector) : document.body;
  const boxes = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const words = node.textContent.trim();
    const element = node.parentElement;
    if (!words || element.closest("[hidden], option, select, datalist, script")) continue;
    if (!rootSelector && element.closest("dialog")) continue;
    if (element.closest("details:not([open])") && !element.closest("summary")) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const whole = range.getBoundingClientRect();
    if (whole.width < 1 || whole.height < 1) continue;
    if (whole.right > width + 1 || whole.left < -1) problems.push(`"${words}" leaves the window`);
    for (let box = element; box && box !== document.documentElement; box = box.parentElement) {
      const style = getComputedStyle(box);
      if (style.overflowX === "visible" && style.overflowY === "visible") continue;
      const frame = box.getBoundingClientRect();
      if (whole.left < frame.left - 1 || whole.right > frame.right + 1 || whole.top < frame.top - 1 || whole.bottom > frame.bottom + 1) {
        problems.push(`"${words}" is cut off by its ${box.tagName.toLowerCase()}.${box.className}`);
      }
      break;
    }
    for (const rect of range.getClientRects()) if (rect.width >= 1 && rect.height >= 1) boxes.push({ rect, node, words });
  }
  for (let i = 0; i < boxes.length; i++) {
    for (let j = i + 1; j < boxes.length; j++) {
      const a = boxes[i];
      const b = boxes[j];
      if (a.node === b.node) continue;
      const across = Math.min(a.rect.right, b.rect.right) - Math.max(a.rect.left, b.rect.left);
      const down = Math.min(a.rect.bottom, b.rect.bottom) - Math.max(a.rect.top, b.rect.top);
      if (across > 2 && down > 4) problems.push(`"${a.words}" overlaps "${b.words}"`);
    }
  }
  return problems;
}

// A data folder with a bit of everything and long Korean names, so the pages have content.
async function prepareFullData(dataDir) {
  await writeJSONFile(path.join(dataDir, "profiles.json"), [
    { id: "custom-1", name: "친구들과 함께하는 아주 긴 이름의 야생 서버 프로필", game: "1.20.1", kind: "fabric", ram: 6 },
    { id: "custom-2", name: "Forge 모드팩", game: "1.20.1", kind: "forge", ram: 8 },
  ]);
  await writeJSONFile(path.join(dataDir, "servers.json"), [
    { id: "s1", name: "우리 동네 야생 서버", address: "play.example.com:25565", profile: "client" },
    { id: "s2", name: "마흔 글자에 가까운 아주 긴 서버 이름을 붙인 미니게임 서버입니다", address: "a-very-long-host-name-for-testing.minecraft-servers.example.net:25565", profile: "custom-1" },
  ]);
  await writeJSONFile(path.join(dataDir, "play-time", "custom-1.json"), { seconds: 11545, lastPlayed: "2026-12-31T23:40:00+09:00" });
  await writeJSONFile(path.join(dataDir, "crash-analysis", "client.json"), {
    cause: "모드 두 개가 같은 기능을 바꾸려고 해서 게임이 시작되지 못했어요.",
    suggestion: "아래 모드를 끄거나 이 버전에 맞는 판으로 바꿔 보세요.",
    mods: ["sodium", "examplemod"],
    source: "kestro-launch.log · logs/latest.log",
    time: "2026-03-01T12:00:00+09:00",
    findings: [
      {
        kind: "mixin-failed",
        mods: [{ id: "examplemod", name: "한국어 이름이 조금 긴 예시 모드", file: "local-example.jar" }, { id: "sodium", name: "Sodium", file: "modrinth-BBBBBBBB.jar" }],
        subject: "net.minecraft.client.render.chunk.ChunkBuilder$BuiltChunk$RebuildTask",
        cause: "한국어 이름이 조금 긴 예시 모드의 믹스인을 적용하지 못했어요 (examplemod.mixins.json). 대상은 Sodium의 코드예요.",
        fix: "examplemod와(과) sodium의 버전이 서로 맞는지 확인하고, 안 되면 한국어 이름이 조금 긴 예시 모드를 꺼 보세요.",
        evidence: [{ log: "logs/latest.log", line: 1234, text: "Mixin apply for mod examplemod failed examplemod.mixins.json:client.ChunkBuilderMixin from mod examplemod -> net.minecraft.client.render.chunk.ChunkBuilder$BuiltChunk$RebuildTask: org.spongepowered.asm.mixin.injection.throwables.InvalidInjectionException" }],
        confidence: "high",
      },
    ],
    changes: {
      since: "2026-02-28T21:00:00+09:00",
      mods: [{ change: "added", id: "example", name: "한국어 이름이 조금 긴 예시 모드", file: "local-example.jar" }],
      other: [{ what: "memory", from: "4GB", to: "6GB" }],
    },
  });
  const mods = path.join(dataDir, "instances", "client", "mods");
  await mkdir(mods, { recursive: true });
  await writeFile(path.join(mods, "local-example.jar"), modJar("example", "한국어 이름이 조금 긴 예시 모드", "1.2.0+mc1.21.11"));
  await writeFile(path.join(mods, "local-second.jar.disabled"), modJar("second", "Second Mod", "3.0.0"));
  // Found again among the discover page's results, where it reads as installed and off.
  await writeFile(path.join(mods, "modrinth-TRA1LBA5.jar.disabled"), modJar("trail-base", "Trail Base", "1.0.0"));
  // A short log of every level, whose lines fit the log view even at the narrowest width.
  await writeFile(
    path.join(dataDir, "instances", "client", "kestro-launch.log"),
    "[12:00:00] [main/INFO]: 시작\n[12:00:01] [main/WARN]: 느림\n[12:00:02] [main/ERROR]: 실패\n\tat a.B(B.java:1)\n[12:00:03] [main/DEBUG]: 세부\n",
  );
  // A profile deleted a moment ago, in the trash of the install page.
  const deleted = path.join(dataDir, "trash", "custom-3-1767225600");
  await writeJSONFile(path.join(deleted, "kestro-trash.json"), {
    profile: { id: "custom-3", name: "지난주에 지운 아주 긴 이름의 건축 프로필", game: "1.21.1", kind: "fabric", ram: 4 },
    deleted: new Date().toISOString(),
  });
}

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

// The launcher's real state and status replies with the job or the account replaced; a getter
// returns what to put in, so a test can change it while the page polls.
async function replaceInReplies(context, url, key, value) {
  for (const route of ["/api/state", "/api/status"]) {
    await context.route(url + route, async (intercepted) => {
      try {
        const response = await intercepted.fetch();
        const body = await response.json();
        await intercepted.fulfill({ response, json: { ...body, [key]: value() } });
      } catch {
        await intercepted.abort().catch(() => {});
      }
    });
  }
}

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
const CRASHED = { profile: "vanilla", phase: "crash", detail: "게임이 오류로 종료됐어요 (exit status 1). 크래시 분석에서 원인 후보를 확인해 주세요.", done: 2900, total: 2900 };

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

describe("the pictures and the sign-in dialog", () => {
  test("the brand icon is fetched once however often the home page is drawn", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, problems } = await open(launcher.url);
      // The page's own fetches of pictures; the browser fetches the icon once more as the
      // window's icon (the link element), a fetch of its own that no page can share.
      const fetched = [];
      page.on("request", (request) => {
        const name = new URL(request.url()).pathname;
        if (name.endsWith(".webp") && request.resourceType() === "image") fetched.push(name);
      });
      await reload(page);
      await page.locator(".hero .hero-icon").waitFor();
      await eventually(async () => (await page.locator('[data-select="version"] option').count()) === 66, "versions");
      await goTo(page, "servers");
      await goTo(page, "home");
      await page.locator(".hero .hero-icon").waitFor();
      const loaded = await page.evaluate(() => [...document.querySelectorAll(".hero-art, .hero-icon, .brand-icon")].map((img) => img.complete && img.naturalWidth > 0));
      assert.deepEqual(loaded, [true, true, true]);
      assert.deepEqual(fetched.filter((name) => name === "/ulvo-icon.webp"), ["/ulvo-icon.webp"], "one fetch of the icon");
      assert.deepEqual(fetched.filter((name) => name === "/hero.webp"), ["/hero.webp"], "one fetch of the hero picture");
      noProblems(problems);
    });
  });

  for (const width of [1280, 700, 400]) {
    test(`at ${width} pixels the hero shows its picture's moon whole`, async () => {
      await withLauncher({}, async (launcher) => {
        const { page, problems } = await open(launcher.url, { width });
        await page.locator(".hero .hero-art").waitFor();
        await page.evaluate(() => document.querySelector(".hero-art").decode());
        // Where the moon of web/art/hero.svg (x 1180, y 40, 112 square, in 1600 by 640) lands,
        // laid out as object-fit and object-position place the picture in its box.
        const moon = await page.evaluate(() => {
          const art = document.querySelector(".hero-art");
          const box = art.getBoundingClientRect();
          const hero = document.querySelector(".hero").getBoundingClientRect();
          const style = getComputedStyle(art);
          const scale = style.objectFit === "cover" ? Math.max(box.width / art.naturalWidth, box.height / art.naturalHeight) : box.width / art.naturalWidth;
          const [px, py] = style.objectPosition.split(" ").map((part) => {
            if (part.endsWith("%")) return { share: parseFloat(part) / 100 };
            return { pixels: parseFloat(part) };
          });
          const offset = (position, room) => (position.share !== undefined ? position.share * room : position.pixels);
          const left = box.x + offset(px, box.width - art.naturalWidth * scale);
          const top = box.y + offset(py, box.height - art.naturalHeight * scale);
          return {
            top: top + 40 * scale,
            bottom: top + 152 * scale,
            left: left + 1180 * scale,
            right: left + 1292 * scale,
            hero: { top: hero.top, bottom: hero.bottom, left: hero.left, right: hero.right },
          };
        });
        assert.ok(moon.top >= moon.hero.top && moon.bottom <= moon.hero.bottom, `the moon spans ${moon.top}–${moon.bottom}, the panel ${moon.hero.top}–${moon.hero.bottom}`);
        noProblems(problems);
      });
    });
  }

  test("two players sign in with their faces, switch, bind a profile, and one signs out while the other stays", async () => {
    const prepare = (dataDir) => writeJSONFile(path.join(dataDir, "profiles.json"), [{ id: "custom-1", name: "알렉스 세계", game: "1.21.11", kind: "vanilla", ram: 3 }]);
    await withLauncher({ binary: launcherWithFakesPath, prepare }, async (launcher) => {
      const { page, problems } = await open(launcher.url);
      const steve = "0123456789abcdef0123456789abcdef";
      const alex = "fedcba9876543210fedcba9876543210";
      // The colour of a pixel of a face in the account dialog, as [r, g, b, a].
      const facePixel = (name, x, y) =>
        page.evaluate(
          ([who, px, py]) => {
            const row = [...document.querySelectorAll("#account-body .account-row")].find((r) => r.querySelector(".account-row-name").textContent === who);
            const canvas = row?.querySelector("canvas.skin-face");
            return canvas ? [...canvas.getContext("2d").getImageData(px, py, 1, 1).data] : null;
          },
          [name, x, y],
        );
      const rowNames = () => page.locator("#account-body .account-row-name").allTextContents();

      // Steve signs in first, through the form and the browser the test program plays.
      launcher.send(`player ${steve} Steve 336699ff cc3300ff`);
      await launcher.printed("player: Steve");
      await page.click("#account-open");
      await page.locator("#account").waitFor();
      await page.click(".developer summary");
      await page.fill('[name="clientId"]', "1b5c7e2a-4d3f-4a8b-9c6d-0e1f2a3b4c5d");
      await act(page, () => page.click('#account-form [type="submit"]'), "브라우저에서 Microsoft 로그인 페이지를 열었어요.");
      await page.locator("#account-body .account-row canvas.skin-face").waitFor();
      assert.deepEqual(await rowNames(), ["Steve"]);
      // The face, with the hat layer over its top row, pixel for pixel from the skin's PNG.
      assert.deepEqual(await facePixel("Steve", 3, 4), [0x33, 0x66, 0x99, 255]);
      assert.deepEqual(await facePixel("Steve", 3, 0), [0xcc, 0x33, 0x00, 255]);
      assert.equal(await page.locator("#account-body canvas.skin-face").evaluate((canvas) => getComputedStyle(canvas).imageRendering), "pixelated");
      await page.locator("#account-avatar canvas.skin-face").waitFor();
      await waitForText(page, "#account-label", "Steve");

      // Alex is added beside him and becomes the one who plays.
      launcher.send(`player ${alex} Alex 22aa44ff 00000000`);
      await launcher.printed("player: Alex");
      await act(page, () => page.click('[data-account-action="account-add"]'), "브라우저에서 Microsoft 로그인 페이지를 열었어요.");
      await waitForText(page, "#account-label", "Alex");
      await eventually(async () => (await facePixel("Alex", 3, 0))?.[1] === 0xaa, "Alex's face, clear hat and all");
      assert.deepEqual(await rowNames(), ["Alex", "Steve"]);
      assert.deepEqual(await facePixel("Alex", 3, 4), [0x22, 0xaa, 0x44, 255]);
      assert.equal(await text(page, "#account-body .account-row .account-current"), "사용 중");

      // Every control of the list is named and readable, and the rows fit, at each width.
      for (const width of [1280, 700, 400]) {
        await page.setViewportSize({ width, height: 900 });
        assert.deepEqual(nameProblems(controlsOf(await page.locator("#account").ariaSnapshot())), [], `account list at ${width}`);
        assert.deepEqual(await page.evaluate(hiddenLabelProblems), [], `visible words in the account list's names at ${width}`);
        assert.deepEqual(await page.evaluate(contrastProblems), [], `contrast of the account list at ${width}`);
        assert.deepEqual(await page.evaluate(layoutProblems, "#account"), [], `layout of the account list at ${width}`);
        await screenshot(page, `dialog-accounts-${width}`);
      }
      await page.setViewportSize({ width: 1280, height: 900 });

      await act(page, () => page.click('button[aria-label="Steve 계정으로 바꾸기"]'), "Steve로 계정을 바꿨어요.");
      await waitForText(page, "#account-label", "Steve");
      assert.deepEqual(await rowNames(), ["Steve", "Alex"]);

      // A profile of the player's own plays with Alex, whoever is current.
      await page.keyboard.press("Escape");
      await goTo(page, "profiles");
      await page.click('.card[data-profile="custom-1"]');
      await waitForText(page, ".detail h2", "알렉스 세계");
      await page.click('[data-action="profile-edit"]');
      const accountChoice = page.locator('#edit-profile-form [name="account"]');
      assert.deepEqual(await accountChoice.locator("option").allTextContents(), ["지금 로그인한 계정", "Steve", "Alex"]);
      assert.equal(await accountChoice.inputValue(), "");
      await accountChoice.selectOption({ label: "Alex" });
      await act(page, () => page.click('#edit-profile-form [type="submit"]'), "프로필을 저장했어요. 이 프로필은 이제 Alex로 플레이해요.");
      assert.equal((await launcherState(launcher)).profiles.find((p) => p.id === "custom-1").account, alex);

      await page.click("#account-open");
      await page.locator("#account").waitFor();
      await act(page, () => page.click('button[aria-label="Alex 로그아웃"]'), "Alex 계정 연결을 해제했어요.");
      assert.deepEqual(await rowNames(), ["Steve"]);
      assert.equal(await text(page, "#account-label"), "Steve");
      const state = await launcherState(launcher);
      assert.deepEqual(
        state.account.accounts.map((account) => [account.name, account.current]),
        [["Steve", true]],
      );
      // A player whose skin is no picture keeps his letter.
      launcher.send("player 00112233445566778899aabbccddeeff Notch none 0");
      await launcher.printed("player: Notch");
      await act(page, () => page.click('[data-account-action="account-add"]'), "브라우저에서 Microsoft 로그인 페이지를 열었어요.");
      await waitForText(page, "#account-label", "Notch");
      assert.deepEqual(await rowNames(), ["Notch", "Steve"]);
      assert.equal(await text(page, "#account-body .account-row .account-face"), "N");
      assert.equal(await page.locator("#account-body .account-row").first().locator("canvas").count(), 0);
      assert.equal(await text(page, "#account-avatar"), "N");
      await act(page, () => page.click('button[aria-label="Steve 계정으로 바꾸기"]'), "Steve로 계정을 바꿨어요.");
      await page.keyboard.press("Escape");

      // The profile still names Alex, and its dialog says he is signed out rather than pass
      // the profile to Steve.
      await page.keyboard.press("Escape");
      await page.click('[data-action="profile-edit"]');
      assert.deepEqual(await accountChoice.locator("option").allTextContents(), ["지금 로그인한 계정", "Steve", "Notch", "로그아웃된 계정"]);
      assert.equal(await accountChoice.inputValue(), alex);
      await page.keyboard.press("Escape");
      noProblems(problems);
    });
  });

  test("the waiting sign-in dialog leaves room between its text and its buttons", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, context, problems } = await open(launcher.url);
      await replaceInReplies(context, launcher.url, "account", () => ({ name: "", clientId: "", device: true, error: "" }));
      await reload(page);
      await page.click("#account-open");
      await waitForText(page, "#account-body p", "브라우저에서 Microsoft 로그인을 완료하면 Ulvo 클라이언트에 연결돼요.");
      const gaps = await page.evaluate(() => {
        const gap = (body) => body.querySelector(".dialog-actions").getBoundingClientRect().top - body.querySelector("p").getBoundingClientRect().bottom;
        return { waiting: gap(document.getElementById("account-body")) };
      });
      await screenshot(page, "dialog-account-waiting-1280");
      assert.ok(gaps.waiting >= 12, `${gaps.waiting} pixels between the text and the buttons`);
      noProblems(problems);
    });
  });
});

// The controls of the accessibility tree (as screen readers get it), each "role name".
const CONTROL_ROLES = ["button", "link", "textbox", "searchbox", "combobox", "spinbutton", "checkbox", "radio", "switch", "tab", "slider", "menuitem"];

function controlsOf(snapshot) {
  const controls = [];
  for (const line of snapshot.split("\n")) {
    // A control whose name is not its text is written with the text after a colon.
    const match = /^\s*- ([a-z]+)(?: "((?:[^"\\]|\\.)*)")?(?: \[[^\]]*\])*(?::.*)?$/.exec(line);
    if (match && CONTROL_ROLES.includes(match[1])) controls.push({ role: match[1], name: match[2] === undefined ? "" : JSON.parse(`"${match[2]}"`) });
  }
  return controls;
}

function nameProblems(controls) {
  const problems = [];
  const counts = new Map();
  for (const { role, name } of controls) {
    if (!name.trim()) problems.push(`a ${role} without a name`);
    else counts.set(name, (counts.get(name) ?? 0) + 1);
  }
  for (const [name, count] of counts) if (count > 1) problems.push(`${count} controls named "${name}"`);
  return problems;
}

// Runs in the page: text whose contrast with what lies behind it is under 4.5:1 (3:1 for large
// text), the controls' own text as well as their placeholders; disabled controls are exempt.
// Backgrounds are composed up the tree; pictures behind text are left out of the reckoning.
function contrastProblems() {
  const rgba = (text) => {
    const parts = /rgba?\(([^)]+)\)/.exec(text)?.[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    return parts ? [parts[0], parts[1], parts[2], parts.length > 3 ? parts[3] : 1] : [0, 0, 0, 0];
  };
  const over = (top, bottom) => {
    const alpha = top[3] + bottom[3] * (1 - top[3]);
    if (!alpha) return [0, 0, 0, 0];
    return [0, 1, 2].map((i) => (top[i] * top[3] + bottom[i] * bottom[3] * (1 - top[3])) / alpha).concat(alpha);
  };
  const luminance = ([r, g, b]) => {
    const channel = (value) => {
      const c = value / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  };
  const backgroundOf = (element) => {
    const layers = [];
    for (let at = element; at; at = at.parentElement) layers.push(rgba(getComputedStyle(at).backgroundColor));
    let colour = [255, 255, 255, 1]; // the canvas under everything
    for (const layer of layers.reverse()) colour = over(layer, colour);
    return colour;
  };
  const opacityOf = (element) => {
    let opacity = 1;
    for (let at = element; at; at = at.parentElement) opacity *= Number(getComputedStyle(at).opacity);
    return opacity;
  };
  const problems = [];
  const check = (element, colourText, what) => {
    const style = getComputedStyle(element);
    const background = backgroundOf(element);
    const colour = rgba(colourText);
    colour[3] *= opacityOf(element);
    const text = over(colour, background);
    const [light, dark] = [luminance(text), luminance(background)].sort((a, b) => b - a);
    const ratio = (light + 0.05) / (dark + 0.05);
    const size = parseFloat(style.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
    if (ratio < (large ? 3 : 4.5)) problems.push(`${what} "${(element.textContent || element.placeholder).trim().slice(0, 40)}" (${element.className || element.tagName}): ${ratio.toFixed(2)}:1 at ${size}px`);
  };
  for (const element of document.querySelectorAll("body *")) {
    if (!element.checkVisibility({ visibilityProperty: true }) || element.closest(":disabled, .visually-hidden, option")) continue;
    if ([...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim())) check(element, getComputedStyle(element).color, "text");
    if (element.placeholder) check(element, getComputedStyle(element, "::placeholder").color, "placeholder");
  }
  return problems;
}

// What a control shows must be part of the name it is announced with, so a user who says or
// looks for the visible word finds it.
function hiddenLabelProblems() {
  const problems = [];
  for (const element of document.querySelectorAll("button[aria-label], a[aria-label]")) {
    const shown = element.innerText.replace(/^[▶\s]+/, "").trim();
    if (shown && !element.getAttribute("aria-label").includes(shown)) problems.push(`"${element.getAttribute("aria-label")}" leaves out "${shown}"`);
  }
  return problems;
}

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

describe("sign-in help", () => {
  const APPLICATION_ID = "1b5c7e2a-4d3f-4a8b-9c6d-0e1f2a3b4c5d";

  // What every new view of the account dialog must pass, at the three widths.
  async function checkAccountDialog(page, label) {
    for (const width of [1280, 700, 400]) {
      await page.setViewportSize({ width, height: 900 });
      const dialog = page.locator("#account");
      await screenshot(page, `dialog-account-${label}-${width}`);
      assert.deepEqual(nameProblems(controlsOf(await dialog.ariaSnapshot())), [], `names of the ${label} view at ${width}`);
      assert.deepEqual(await page.evaluate(hiddenLabelProblems), [], `visible words in the names of the ${label} view at ${width}`);
      assert.deepEqual(await page.evaluate(contrastProblems), [], `contrast of the ${label} view at ${width}`);
      assert.deepEqual(await page.evaluate(layoutProblems, "#account"), [], `layout of the ${label} view at ${width}`);
    }
  }

  test("the device code shows the code, where to enter it and a copy button with a name", async () => {
    // The browser sign-in below must stay unanswered, as it does when the browser cannot get back.
    await withLauncher({ binary: launcherWithFakesPath, env: { KESTRO_BROWSER_NEVER_RETURNS: "1" } }, async (launcher) => {
      const { page, problems, actions } = await open(launcher.url, { permissions: ["clipboard-read", "clipboard-write"] });
      await page.click("#account-open");
      await page.click(".developer summary");
      await page.fill('[name="clientId"]', APPLICATION_ID);
      await act(page, () => page.click("#account-body [data-device-login]"), "로그인 코드를 받았어요. 안내된 주소에서 코드를 입력해 주세요.");
      assert.equal(actions.at(-1).action, "account-device");
      assert.equal(actions.at(-1).clientId, APPLICATION_ID);
      await waitForText(page, ".device-user-code", "KSTR4XBZ");
      const address = page.locator(".device-address a");
      assert.equal(await address.getAttribute("href"), "https://www.microsoft.com/link");
      assert.equal(await address.getAttribute("target"), "_blank");

      await act(page, () => page.getByRole("button", { name: "로그인 코드 복사" }).click(), "로그인 코드를 복사했어요.");
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "KSTR4XBZ");
      await checkAccountDialog(page, "device-code");

      // Cancelling ends the wait and signs nobody out; the form is back.
      await page.click('#account-body [data-account-action="account-cancel"]');
      await page.locator("#account-form").waitFor();

      // A browser sign-in that has not come back gives way to the code at the player's choice. The
      // application ID is the launcher's now, kept from the code's sign-in.
      assert.equal(await page.locator(".developer").count(), 0);
      await act(page, () => page.click('#account-form [type="submit"]'), "브라우저에서 Microsoft 로그인 페이지를 열었어요.");
      await waitForText(page, "#account-body p", "브라우저에서 Microsoft 로그인을 완료하면 Ulvo 클라이언트에 연결돼요.");
      await act(page, () => page.click("#account-body [data-device-login]"), "로그인 코드를 받았어요. 안내된 주소에서 코드를 입력해 주세요.");
      await waitForText(page, ".device-user-code", "KSTR4XBZ");
      assert.deepEqual(
        actions.slice(-2).map((sent) => sent.action),
        ["account-login", "account-device"],
      );
      noProblems(problems);
    });
  });

  test("a failed sign-in says why, what to do and where, with the launcher's message underneath", async () => {
    await withLauncher({}, async (launcher) => {
      const { page, context, problems } = await open(launcher.url);
      const verification = "Xbox에서 이 계정의 Minecraft 연결을 승인하지 않았어요 (HTTP 401, Xbox 2148916236).";
      const timeout = "Microsoft 로그인 시간이 만료됐어요.";
      let account = {
        clientId: "",
        device: null,
        error: verification,
        explanation: {
          cause: "이 계정은 Xbox 본인인증(성인 인증)을 마쳐야 로그인할 수 있어요.",
          remedy: "한국 계정은 법에 따라 본인인증이 필요해요. Xbox 계정 페이지에 로그인해 안내에 따라 본인인증을 마친 뒤 다시 로그인해 주세요.",
          link: "https://account.xbox.com/",
          detail: verification,
        },
        name: "",
      };
      await replaceInReplies(context, launcher.url, "account", () => account);
      await reload(page);
      await page.click("#account-open");
      await waitForText(page, ".sign-in-trouble-cause", "이 계정은 Xbox 본인인증(성인 인증)을 마쳐야 로그인할 수 있어요.");
      const link = page.locator(".sign-in-trouble-link");
      assert.equal(await link.getAttribute("href"), "https://account.xbox.com/");
      assert.equal(await link.getAttribute("target"), "_blank");
      assert.equal(await text(page, ".sign-in-trouble-detail"), verification);
      // The browser's way in stays the first choice.
      assert.equal(await text(page, "#account-form button.primary"), "Microsoft로 계속 ↗");
      await checkAccountDialog(page, "failure");
      await page.keyboard.press("Escape");

      // When the browser's answer could not come back, the device code is offered first.
      account = {
        ...account,
        error: timeout,
        explanation: { cause: "브라우저의 로그인 결과가 런처로 돌아오지 못했어요.", remedy: "VPN이나 보안 프로그램이 이 컴퓨터 안의 연결을 막았을 수 있어요. '코드로 로그인'을 누르면 브라우저나 휴대폰에서 코드를 입력해 로그인할 수 있어요.", detail: timeout, deviceCode: true },
      };
      await reload(page);
      await page.click("#account-open");
      await waitForText(page, ".sign-in-trouble-detail", timeout);
      assert.equal(await page.locator(".sign-in-trouble-link").count(), 0, "no link where there is nowhere to go");
      assert.equal(await text(page, "#account-form button.primary"), "코드로 로그인");
      await checkAccountDialog(page, "failure-device-code");
      noProblems(problems);
    });
  });
});
