// The web client signing in inside the real host against the stand-in service on loopback: by e-mail
// code, with the session kept sealed in the store and restored by the next start; and by Slack, where
// the start page goes to the system browser and the return link comes back through a later start.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { createHash } from "node:crypto";
import { readFile, rm } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";

import { By } from "selenium-webdriver";

import { browserLog, env, registerBrowser, signedInAs, startHost, startStandIn, waitFor } from "./harness.mjs";

const run = promisify(execFile);
const storeFile = () => path.join(process.env.XDG_DATA_HOME, env.appId, "session.json");
const API = "/app-api/v1/";

const pageText = (host) => host.driver.executeScript("return document.body ? document.body.innerText : ''");

function waitForText(host, text, timeout = 15000) {
  return waitFor(async () => (await pageText(host)).includes(text), { timeout, what: `"${text}" on the page` });
}

function button(host, label) {
  return host.driver.findElement(By.xpath(`//button[contains(normalize-space(.), ${JSON.stringify(label)})]`));
}

const apiCalls = (log, method, route) => log.filter((r) => r.method === method && r.path === API + route);

async function storedToken(host) {
  const load = await host.invoke("plugin:store|load", { path: "session.json", options: { autoSave: false, defaults: {} } });
  assert.ok(load.ok, `store load: ${load.error}`);
  const got = await host.invoke("plugin:store|get", { rid: load.value, key: "session_token" });
  assert.ok(got.ok, `store get: ${got.error}`);
  return got.value;
}

describe("the web client signs in inside the host", () => {
  let service;
  let host;
  before(async () => {
    service = await startStandIn();
    await registerBrowser();
  });
  after(async () => {
    await host?.quit();
    await service?.stop();
  });

  async function startSignedOut() {
    await host?.quit();
    host = undefined;
    await rm(storeFile(), { force: true });
    await service.control("POST", "reset");
    host = await startHost();
    await waitForText(host, "Sign in to Vantle");
  }

  test("by e-mail code; the token is sealed in the store and the next start restores the session", async () => {
    const email = "ben@northwind.example";
    await startSignedOut();
    await host.driver.findElement(By.id("signin-email")).sendKeys(email);
    await button(host, "Email me a code").click();
    await waitForText(host, "Check your email");
    const codes = await service.control("GET", "codes");
    assert.match(codes[email] ?? "", /^\d{6}$/, "the stand-in issued a code");
    await host.driver.findElement(By.css("input[aria-label='Digit 1']")).sendKeys(codes[email]);
    await signedInAs(host, "Ben Ortiz", "Northwind Studio");

    const [token, exists] = await storedToken(host);
    assert.equal(exists, true);
    assert.match(token, /^vek_/, "the token the service issued");
    const verified = apiCalls(await service.requests(), "POST", "auth/verify");
    assert.deepEqual(verified.map((r) => r.status), [200]);
    const onDisk = await readFile(storeFile(), "utf8");
    assert.ok(onDisk.includes("session_token"), `the key is in the file: ${onDisk}`);
    for (const form of [token, Buffer.from(token).toString("base64"), token.slice(4)]) {
      assert.ok(!onDisk.includes(form), `the token is in the file in clear: ${onDisk}`);
    }

    await host.quit();
    await service.control("DELETE", "requests");
    host = await startHost();
    await signedInAs(host, "Ben Ortiz", "Northwind Studio");
    const log = await service.requests();
    const me = apiCalls(log, "GET", "me");
    assert.ok(me.length >= 1, "the session is checked with GET me");
    assert.equal(me[0].authorization, `Bearer ${token}`);
    assert.equal(me[0].status, 200);
    for (const route of ["auth/code", "auth/verify", "auth/slack"]) {
      assert.equal(apiCalls(log, "POST", route).length, 0, `no new sign-in (${route})`);
    }
  });

  test("with Slack: the start page opens in the browser and the return link comes through a later start", async () => {
    await startSignedOut();
    await rm(browserLog(), { force: true });
    await button(host, "Sign in with Slack").click();
    await waitForText(host, "Finish in your browser.");

    const opened = await waitFor(async () => (await readFile(browserLog(), "utf8").catch(() => "")).trim(),
      { what: "the start page at the test's browser" });
    const start = new URL(opened);
    assert.equal(`${start.origin}${start.pathname}`, `${service.url}/api/auth/app/slack`);
    const challenge = start.searchParams.get("code_challenge");
    assert.match(challenge ?? "", /^[A-Za-z0-9_-]{43}$/);

    // The browser follows the page to its redirect: the link back into the program.
    const page = await fetch(opened, { redirect: "manual" });
    assert.equal(page.status, 302);
    const link = page.headers.get("location");
    const code = new URL(link).searchParams.get("code");
    assert.match(link, /^vantle:\/\/auth\/slack\?code=[A-Za-z0-9_-]+$/);

    // The browser hands the link to the desktop: the scheme's registered handler, a later start of the
    // program, which gives it to the running one and ends.
    const { stdout: handler } = await run("gio", ["mime", "x-scheme-handler/vantle"]);
    assert.match(handler, new RegExp(`Default application for .*: ${env.appId.replaceAll(".", "\\.")}\\.desktop`));
    await run("gio", ["open", link]);

    await signedInAs(host, "Ada Park", "Fjord");
    const exchanges = apiCalls(await service.requests(), "POST", "auth/slack");
    assert.equal(exchanges.length, 1, "the code is redeemed once");
    assert.equal(exchanges[0].status, 200);
    assert.equal(exchanges[0].body.code, code);
    const verifier = exchanges[0].body.code_verifier;
    const digest = createHash("sha256").update(verifier, "ascii").digest("base64url");
    assert.equal(digest, challenge, "the verifier is the one the challenge was made from");
    const [token] = await storedToken(host);
    assert.match(token ?? "", /^vek_/, "the Slack session is kept in the store");
  });
});
