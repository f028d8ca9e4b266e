// The launcher's page in a real browser: values drawn as text, the Content-Security-Policy and the
// API's origin check.
import assert from "node:assert/strict";
import { createServer, request as httpRequest } from "node:http";
import { writeFile, mkdir } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";

import {
  act,
  eventually,
  goTo,
  launcherState,
  launcherWithFakesPath,
  modJar,
  noProblems,
  open,
  openContext,
  PAGES,
  screenshot,
  text,
  useBrowser,
  visit,
  waitForPage,
  waitForText,
  withLauncher,
  writeJSONFile,
} from "./harness.mjs";
import { layoutProblems } from "./probes.mjs";

useBrowser();

describe("the page", () => {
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
        const strangerContext = await openContext();
        const stranger = await strangerContext.newPage();
        await stranger.goto(otherURL + "/");
        const outcome = await stranger.evaluate(
          async ({ url, token: knownToken }) => {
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
              stateWithToken: await attempt(() => fetch(url + "/api/state", { headers: { "X-Kestro-Token": knownToken } })),
              actionWithToken: await attempt(() =>
                fetch(url + "/api/action", { method: "POST", headers: { "X-Kestro-Token": knownToken, "Content-Type": "application/json" }, body: save }),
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

});
