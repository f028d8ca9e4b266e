// The launcher's page in a real browser: the pictures, signing in and the sign-in help.
import assert from "node:assert/strict";
import path from "node:path";
import { describe, test } from "node:test";

import {
  act,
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
  waitForText,
  withLauncher,
  writeJSONFile,
} from "./harness.mjs";
import { layoutProblems, controlsOf, nameProblems, contrastProblems, hiddenLabelProblems } from "./probes.mjs";

useBrowser();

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
