// Window "main" of the real host: its frame, the app origin and its policy, the command bridge's
// refusals, events to the page and the navigation policy.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, test } from "node:test";

import { minimumSize, sleep, startHost, waitFor, windowsNamed } from "./harness.mjs";

describe("window main", () => {
  let host;
  before(async () => {
    host = await startHost();
  });
  after(async () => {
    await host?.quit();
  });

  test("has the title, the size and the minimum size", async () => {
    const [window, ...others] = await waitFor(async () => {
      const found = await windowsNamed("Vantle");
      return found.length ? found : null;
    }, { what: "a window titled Vantle" });
    assert.equal(others.length, 0, "one window only");
    assert.deepEqual({ width: window.width, height: window.height }, { width: 1280, height: 820 });
    assert.deepEqual(await minimumSize(window.id), { width: 380, height: 520 });
    const inner = await host.driver.executeScript("return [innerWidth, innerHeight]");
    assert.deepEqual(inner, [1280, 820]);

    // Asked to shrink below its minimum, the window stops at it.
    await host.driver.manage().window().setRect({ width: 200, height: 200 });
    const shrunk = await waitFor(async () => {
      const [w] = await windowsNamed("Vantle");
      return w && w.width !== 1280 ? w : null;
    }, { what: "the window to shrink" });
    assert.deepEqual({ width: shrunk.width, height: shrunk.height }, { width: 380, height: 520 });
    await host.driver.manage().window().setRect({ width: 1280, height: 820 });
    await host.screenshot("window-main");
  });

  test("shows the page of the app origin under its policy", async () => {
    assert.equal(await host.driver.getCurrentUrl(), "app://localhost/index.html");
    const served = await host.page(`
      const page = await fetch("/index.html");
      const missing = await fetch("/no-such-file.js");
      const scripts = [...document.querySelectorAll("script[src]")].map((s) => s.src);
      const script = await fetch(scripts[0]);
      done({
        status: page.status,
        type: page.headers.get("content-type"),
        policy: page.headers.get("content-security-policy"),
        missing: missing.status,
        scriptType: script.headers.get("content-type"),
        scriptPolicy: script.headers.get("content-security-policy"),
        marker: typeof window.__VANTLE_HOST__.invoke,
        platform: window.__VANTLE_HOST__.platform,
      });`);
    assert.equal(served.status, 200);
    assert.match(served.type, /^text\/html/);
    assert.equal(served.missing, 404);
    assert.match(served.scriptType, /javascript/);
    assert.equal(served.scriptPolicy, null, "only pages carry the policy");
    assert.equal(served.marker, "function");
    assert.equal(served.platform, "linux");

    const directives = served.policy.split("; ").map((d) => d.split(" "));
    assert.deepEqual(directives.map((d) => d[0]),
      ["default-src", "script-src", "style-src", "connect-src", "img-src", "font-src", "media-src"]);
    const scriptSources = directives[1].slice(1);
    assert.equal(scriptSources[0], "'self'");
    assert.equal(scriptSources.length, 14, "self and the thirteen script hashes (the Markdown worker is one)");
    for (const hash of scriptSources.slice(1)) assert.match(hash, /^'sha256-[A-Za-z0-9+/]{43}='$/);
    assert.deepEqual(directives[3].slice(1, 4), ["'self'", "ipc:", "http://ipc.localhost"]);
  });

  test("blocks a request to a host outside the policy", async () => {
    let hits = 0;
    const server = http.createServer((request, response) => {
      hits += 1;
      response.setHeader("Access-Control-Allow-Origin", "*");
      response.end("reached");
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    try {
      const url = `http://127.0.0.1:${server.address().port}/probe`;
      const outcome = await host.page(`
        const violations = [];
        document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
        let fetched;
        try { fetched = await (await fetch(args[0])).text(); } catch (error) { fetched = "failed: " + error; }
        await new Promise((r) => setTimeout(r, 200));
        done({ fetched, violations });`, url);
      assert.match(outcome.fetched, /^failed/);
      assert.deepEqual(outcome.violations, ["connect-src"]);
      assert.equal(hits, 0, "the request never left the page");
    } finally {
      server.close();
    }
  });

  test("answers unknown commands with the not-found error", async () => {
    // Differs from a real name only by case or a blank; a granted service that is not registered.
    for (const name of ["no_such_command", "Meeting_pending", "meeting_pending ", "plugin:tray|new"]) {
      const answer = await host.invoke(name, {});
      assert.deepEqual(answer, { ok: false, error: `command ${name} not found` }, name);
    }
  });

  test("refuses service commands outside the grants of window main", async () => {
    const refused = [
      ["plugin:os|hostname", {}],
      ["plugin:window|set_title", { value: "x" }],
      ["plugin:opener|open_path", { path: "/etc/passwd" }],
      ["plugin:opener|open_url", { url: "tel:+100" }],
      ["plugin:opener|open_url", { url: "file:///etc/passwd" }],
      ["plugin:nosuch|thing", {}],
    ];
    for (const [name, args] of refused) {
      const answer = await host.invoke(name, args);
      assert.equal(answer.ok, false, name);
      assert.match(answer.error, /not allowed/, `${name}: ${answer.error}`);
    }
  });

  test("sends events to the page", async () => {
    await host.record("e2e-ping");
    const emitted = await host.invoke("plugin:event|emit", { event: "e2e-ping", payload: { n: 1, text: "\u2028é" } });
    assert.deepEqual(emitted, { ok: true, value: null });
    const events = await waitFor(async () => {
      const got = await host.events("e2e-ping");
      return got.length ? got : null;
    }, { what: "the event" });
    assert.deepEqual(events, [{ event: "e2e-ping", payload: { n: 1, text: "\u2028é" } }]);

    // Raw bytes stay raw, even when they read as JSON: no arguments, so the call is refused.
    const raw = await host.page(`
      const bytes = new TextEncoder().encode(JSON.stringify({ event: "e2e-ping" }));
      try {
        done({ ok: true, value: await window.__VANTLE_HOST__.invoke("plugin:event|emit", bytes, { headers: { "X-Test": "1" } }) });
      } catch (error) {
        done({ ok: false, error });
      }`);
    assert.equal(raw.ok, false);
    assert.match(raw.error, /needs the argument event/);
    assert.equal((await host.events("e2e-ping")).length, 1);
  });

  test("keeps the main frame on the app origin", async () => {
    await host.driver.executeScript("window.open('https://example.org/', '_blank'); location.href = 'https://example.org/';");
    await sleep(1000);
    assert.equal(await host.driver.getCurrentUrl(), "app://localhost/index.html");
    assert.equal((await host.driver.getAllWindowHandles()).length, 1);
    // The bridge still answers the page afterwards.
    assert.equal((await host.invoke("no_such_command", {})).ok, false);
  });
});
