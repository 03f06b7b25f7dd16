// A link given to a later start of the program reaches the web client of the running one once per start,
// and the client acts on it: an invite link opens the join screen with that invite, which then signs in.
import assert from "node:assert/strict";
import { rm } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { By } from "selenium-webdriver";

import { env, signedInAs, sleep, startDirect, startHost, startStandIn, waitFor } from "./harness.mjs";

const INVITE_TOKEN = "invite-northwind-7f3a9c";
const LINK = `vantle://invite/${INVITE_TOKEN}`;

const pageText = (host) => host.driver.executeScript("return document.body ? document.body.innerText : ''");

function waitForText(host, text) {
  return waitFor(async () => (await pageText(host)).includes(text), { timeout: 15000, what: `"${text}" on the page` });
}

// Watches the host's deliveries of "deep-link://new-url" to the page. Each delivery's link list is
// handed on under a proxy that counts the reads of its first entry: one per pass of the page's handlers
// over the list, that is one per time the links are given to the client's deep-link listeners.
const PROBE = `
  const bridge = window.__VANTLE_HOST__;
  const probe = (window.__e2eDeepLinks = { deliveries: [], passes: 0 });
  const deliver = bridge.__dispatch;
  bridge.__dispatch = function (event, payload) {
    if (event === "deep-link://new-url" && Array.isArray(payload)) {
      probe.deliveries.push(payload.slice());
      payload = new Proxy(payload, {
        get(target, key, receiver) {
          if (key === "0") probe.passes += 1;
          return Reflect.get(target, key, receiver);
        },
      });
    }
    return deliver.call(this, event, payload);
  };`;

const probe = (host) => host.driver.executeScript("return window.__e2eDeepLinks");

describe("a deep link from a later start", () => {
  let service;
  let host;
  before(async () => {
    service = await startStandIn();
    await rm(path.join(process.env.XDG_DATA_HOME, env.appId, "session.json"), { force: true });
    host = await startHost();
    await waitForText(host, "Sign in to Vantle");
    await host.driver.executeScript(PROBE);
  });
  after(async () => {
    await host?.quit();
    await service?.stop();
  });

  test("reaches the client's listeners once per start, and the invite it carries signs in", async () => {
    for (const starts of [1, 2]) {
      const later = await startDirect([LINK]);
      assert.equal(later.code, 0, `the later start ends at once: ${later.stderr}`);
      await waitFor(async () => (await probe(host)).deliveries.length >= starts, { what: `delivery ${starts}` });
      await sleep(1000);  // a doubled delivery would have come by now
      const seen = await probe(host);
      assert.deepEqual(seen.deliveries, Array(starts).fill([LINK]), "one delivery per start, the link as given");
      assert.equal(seen.passes, starts, "the listeners get each delivery's link once");
    }

    await waitForText(host, "Your invite is ready.");
    await host.screenshot("webclient-invite-from-link");
    assert.equal((await host.driver.findElements(By.id("inv-token"))).length, 0, "no code field: the link gave it");
    await host.driver.findElement(By.id("inv-email")).sendKeys("fay@northwind.example");
    await host.driver.findElement(By.id("inv-name")).sendKeys("Fay Lund");
    await host.driver.findElement(By.xpath("//button[normalize-space(.)='Join']")).click();
    await signedInAs(host, "Fay Lund", "Northwind Studio");

    const accepted = (await service.requests()).filter((r) => r.method === "POST" && r.path === "/app-api/v1/invites/accept");
    assert.equal(accepted.length, 1);
    assert.equal(accepted[0].status, 200);
    assert.equal(accepted[0].body.token, INVITE_TOKEN);
  });
});
