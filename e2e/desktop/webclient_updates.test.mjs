// Updates from the web client inside the real host: the stand-in's manifest names a newer version whose
// package this test builds (the program one patch version on) and signs with the build folder's key using
// minisign. The banner shows on the sign-in screen and in the sidebar, "Restart" installs the package and
// the program comes back as the new version; a tampered package is refused and the old version runs on.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { access, copyFile, mkdir, readFile, readlink } from "node:fs/promises";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";

import { Key } from "selenium-webdriver";

import {
  attachHost, buildCacheValue, env, hostPid, hostRunning, reloadWithSession, signedInAs, startHost,
  sleep, startStandIn, waitFor,
} from "./harness.mjs";

const run = promisify(execFile);
const NEXT = "0.1.5";

// The text of the first element matching `selector`, or null.
const textOf = (host, selector) =>
  host.driver.executeScript("return document.querySelector(arguments[0])?.textContent ?? null", selector);

// Clicks the button (or menu item) under `scope` whose text is `label`; true when there was one.
const press = (host, scope, label) =>
  host.driver.executeScript(
    `const button = [...document.querySelectorAll(arguments[0] + " button")]
       .find((b) => b.textContent.trim() === arguments[1] && !b.disabled && b.ariaDisabled !== "true");
     button?.click();
     return !!button;`, scope, label);

describe("updates from the web client in the host", () => {
  const built = env.host;
  const work = path.join(env.runDir, "webclient-updates");
  const installDir = path.join(work, "opt", "vantle");
  const installed = path.join(installDir, path.basename(built));
  const served = { package: Buffer.alloc(0), requests: 0 };
  let service, packages, packageUrl, secretKey, host, token, good, goodSignature;

  async function makePackage() {
    const next = path.join(path.dirname(built), "vantle_next_version");
    await access(next).catch(() => assert.fail(`${next} is missing: build the target vantle_next_version`));
    const tree = path.join(work, "tree");
    await mkdir(path.join(tree, "share"), { recursive: true });
    await copyFile(next, path.join(tree, path.basename(built)));
    const file = path.join(work, `vantle-${NEXT}.tar.gz`);
    await run("tar", ["-czf", file, "-C", tree, "."]);
    await run("minisign", ["-S", "-s", secretKey, "-m", file, "-x", `${file}.minisig`, "-t", "e2e update"], { input: "" });
    return { bytes: await readFile(file), signature: (await readFile(`${file}.minisig`)).toString("base64") };
  }

  // The manifest names the next version with this package and signature.
  async function offer(bytes, signature) {
    served.package = bytes;
    await service.control("PUT", "update", { manifest: {
      version: NEXT, notes: "e2e", pub_date: "2026-12-15T10:00:00Z",
      platforms: { "linux-x86_64": { url: packageUrl, signature } },
    } });
  }

  // How often a page has asked the stand-in who is signed in.
  const sessionRestores = async () =>
    (await service.requests()).filter((r) => r.method === "GET" && r.path.endsWith("/me")).length;

  // Waits until the page's own check has fetched the package `count` times in all.
  const packageFetched = (count) =>
    waitFor(() => served.requests >= count, { what: `package request ${count}`, timeout: 20000 });

  before(async () => {
    await mkdir(work, { recursive: true });
    secretKey = await buildCacheValue("VANTLE_DEV_UPDATER_SECRET_KEY_FILE", built);
    assert.ok(secretKey, "the build has a key pair of its own");
    service = await startStandIn();
    await service.control("POST", "reset");
    packages = http.createServer((req, res) => {
      served.requests += 1;
      res.end(served.package);
    });
    await new Promise((resolve) => packages.listen(0, "127.0.0.1", resolve));
    packageUrl = `http://127.0.0.1:${packages.address().port}/vantle-${NEXT}.tar.gz`;
    ({ bytes: good, signature: goodSignature } = await makePackage());
    ({ token } = await service.control("POST", "sessions", { email: "ada@northwind.example", workspace_id: 1 }));

    // The program runs from an installed tree of its own, which the update replaces.
    await mkdir(installDir, { recursive: true });
    await copyFile(built, installed);
    process.env.VANTLE_HOST = installed;
  });

  after(async () => {
    process.env.VANTLE_HOST = built;
    await host?.driver.quit().catch(() => {});
    host?.ownDriver?.kill();
    // A session joined after the restart does not end the program with it.
    if (await hostRunning()) process.kill(await hostPid(), "SIGTERM");
    await waitFor(async () => !(await hostRunning()), { what: "the host to end" });
    packages?.close();
    await service?.stop();
  });

  test("a tampered package is refused: the old version keeps running and the menu shows the error", async () => {
    const tampered = Buffer.from(good);
    tampered[tampered.length >> 1] ^= 0x20;
    await offer(tampered, goodSignature);
    host = await startHost();
    await packageFetched(1);
    await reloadWithSession(host, token);
    await signedInAs(host, "Ada Park", "Northwind Studio");
    await packageFetched(2);
    // The automatic checks failed silently.
    assert.equal(await textOf(host, ".update-banner"), null);

    await host.driver.executeScript('document.querySelector(".user-btn").click()');
    await waitFor(() => press(host, ".user-pop", "Check for updates"), { what: "the update item" });
    await waitFor(async () => (await textOf(host, ".update-section [role=status]")) ===
      "Could not check for updates. Try again later.", { what: "the error line", timeout: 20000 });
    assert.equal(served.requests, 3, "the manual check fetched the package again");
    assert.equal(await textOf(host, ".update-section .user-pop-server"), "Vantle 0.1.4");
    assert.equal(await textOf(host, ".update-banner"), null);
    await host.screenshot("updates-refused");
    assert.deepEqual(await host.invoke("plugin:app|version"), { ok: true, value: "0.1.4" });
    assert.ok((await readFile(installed)).equals(await readFile(built)), "the installed program is unchanged");
  });

  test("a signed newer version shows on the sign-in screen and in the sidebar; Restart waits for the composer's text to be sent and comes back as the new version", async () => {
    await offer(good, goodSignature);
    const fetched = served.requests;
    await reloadWithSession(host, null);
    await waitFor(async () => (await textOf(host, ".onb-update .update-banner h2"))?.trim() === "Update ready",
      { what: "the banner on the sign-in screen", timeout: 20000 });
    assert.equal(await textOf(host, ".onb-update .update-banner p"), `Restart Vantle to get version ${NEXT}.`);
    assert.ok(served.requests > fetched, "the check at start downloaded the package");
    await host.screenshot("updates-signin-banner");

    await reloadWithSession(host, token);
    await signedInAs(host, "Ada Park", "Northwind Studio");
    await waitFor(async () => (await textOf(host, ".sidebar .update-banner h2"))?.trim() === "Update ready",
      { what: "the banner in the sidebar", timeout: 20000 });
    await host.driver.executeScript('document.querySelector(".user-btn").click()');
    assert.equal(await textOf(host, ".update-section .user-pop-item"), `Restart to update to ${NEXT}`);
    await host.screenshot("updates-sidebar-banner");
    await host.driver.executeScript('document.querySelector(".user-btn").click()');

    // Text in the composer holds the restart back.
    const composer = await waitFor(() => host.driver.findElement({ css: 'textarea[aria-label="Message Vek"]' }),
      { what: "the composer" });
    await composer.sendKeys("One more thing before the update");
    assert.ok(await press(host, ".sidebar .update-banner", "Restart"));
    await waitFor(async () => (await textOf(host, ".sidebar .update-banner h2")) === "Restarting once your message is sent",
      { what: "the waiting banner" });
    await host.screenshot("updates-restart-waits");
    await sleep(1500);
    assert.ok((await readFile(installed)).equals(await readFile(built)), "nothing installed while the text waits");

    // Sending it lets the restart go ahead.
    const pid = await hostPid();
    const restoredBefore = await sessionRestores();
    await composer.sendKeys(Key.ENTER).catch(() => {});
    await waitFor(async () => (await readlink(`/proc/${pid}/exe`)) === installed,
      { what: "the program re-executed from its installed tree", timeout: 30000 });
    const posted = (await service.requests()).filter((r) => r.method === "POST" && /\/messages$/.test(r.path));
    assert.equal(posted.length, 1, "the message was sent before the restart");
    await waitFor(async () => (await hostRunning()) && (await hostPid()) === pid,
      { what: "the name on the bus", timeout: 20000 });

    // The new page is up once it restores the session; a session joined before that never finds it. The
    // first driver's session died with the old program; ending it would end the new one.
    await waitFor(async () => (await sessionRestores()) > restoredBefore, { what: "the new page", timeout: 20000 });
    host = await attachHost(pid);
    assert.deepEqual(await host.invoke("plugin:app|version"), { ok: true, value: NEXT });
    await signedInAs(host, "Ada Park", "Northwind Studio");
    await host.driver.executeScript('document.querySelector(".user-btn").click()');
    await waitFor(async () => (await textOf(host, ".update-section .user-pop-server")) === `Vantle ${NEXT}`,
      { what: "the new version in the user menu" });
    // The service names this version: there is nothing more to offer.
    assert.equal(await textOf(host, ".update-banner"), null);
  });
});
