// The platform services on the real host: the store's sealed token across a restart, desktop
// notifications, the launcher badge, and links handed to the default handler.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { chmod, mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";

import { env, sleep, startHost, waitFor, watchBadgeSignals } from "./harness.mjs";

const run = promisify(execFile);
const storeFile = () => path.join(process.env.XDG_DATA_HOME, env.appId, "session.json");
const opened = () => path.join(env.runDir, "opened-links.txt");
const loadArgs = { path: "session.json", options: { autoSave: false, defaults: {} } };

async function invokeOk(host, command, args) {
  const answer = await host.invoke(command, args);
  assert.ok(answer.ok, `${command} failed: ${answer.error}`);
  return answer.value;
}

async function readOpened() {
  return readFile(opened(), "utf8").catch(() => "");
}

// A default handler of the test's own for the link schemes, in this run's XDG folders; set before the
// host starts, as GIO reads the defaults once.
async function registerLinkHandler() {
  const apps = path.join(process.env.XDG_DATA_HOME, "applications");
  await mkdir(apps, { recursive: true });
  const script = path.join(env.runDir, "link-handler.sh");
  await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened()}'\n`);
  await chmod(script, 0o755);
  const schemes = ["https", "http", "mailto", "tel"].map((s) => `x-scheme-handler/${s}`);
  await writeFile(path.join(apps, "e2e-link-handler.desktop"),
    `[Desktop Entry]\nType=Application\nName=Links\nExec=${script} %u\nMimeType=${schemes.join(";")};\n`);
  for (const type of schemes) await run("gio", ["mime", type, "e2e-link-handler.desktop"]);
}

describe("platform services", () => {
  let host;
  before(async () => {
    await registerLinkHandler();
    host = await startHost();
  });
  after(async () => {
    await host?.quit();
  });

  test("a saved token is sealed in the file and read back after a restart", async () => {
    const token = "e2e-session-token-5d41";
    const rid = await invokeOk(host, "plugin:store|load", loadArgs);
    await invokeOk(host, "plugin:store|set", { rid, key: "session_token", value: token });
    await invokeOk(host, "plugin:store|save", { rid });
    const onDisk = await readFile(storeFile(), "utf8");
    assert.ok(!onDisk.includes(token), `token in clear: ${onDisk}`);
    assert.ok(onDisk.includes("session_token"));

    await host.quit();
    host = await startHost();
    const again = await invokeOk(host, "plugin:store|load", loadArgs);
    assert.deepEqual(await invokeOk(host, "plugin:store|get", { rid: again, key: "session_token" }), [token, true]);
  });

  test("a plain value in the file is read and sealed at the next save", async () => {
    await host.quit();
    await writeFile(storeFile(), JSON.stringify({ session_token: "plain-e2e-token" }));
    host = await startHost();
    const rid = await invokeOk(host, "plugin:store|load", loadArgs);
    assert.deepEqual(await invokeOk(host, "plugin:store|get", { rid, key: "session_token" }), ["plain-e2e-token", true]);
    await invokeOk(host, "plugin:store|save", { rid });
    assert.ok(!(await readFile(storeFile(), "utf8")).includes("plain-e2e-token"));
  });

  test("notify reaches the notification server with its title and body", async () => {
    assert.equal(await invokeOk(host, "plugin:notification|is_permission_granted"), true);
    assert.equal(await invokeOk(host, "plugin:notification|request_permission"), "granted");
    await invokeOk(host, "plugin:notification|notify", { options: { title: "Approval waiting", body: "Ship 0.2?" } });
    const log = await waitFor(async () => {
      const text = await readFile(env.notificationLog, "utf8");
      return text.includes("Ship 0.2?") ? text : null;
    }, { what: "the Notify call in the server's log" });
    assert.match(log, /Approval waiting/);
  });

  test("the badge signal carries 3 and then its removal", async () => {
    const badge = await watchBadgeSignals();
    try {
      await invokeOk(host, "plugin:window|set_badge_count", { label: "main", value: 3 });
      await invokeOk(host, "plugin:window|set_badge_count", { label: "main" });
      const [first, second] = await waitFor(() => badge.updates().length >= 2 && badge.updates(),
        { what: "two Update signals" });
      assert.match(first, new RegExp(`application://${env.appId.replaceAll(".", "\\.")}\\.desktop`));
      assert.match(first, /"count"\s+variant\s+int64 3/);
      assert.match(first, /"count-visible"\s+variant\s+boolean true/);
      assert.match(second, /"count-visible"\s+variant\s+boolean false/);
    } finally {
      badge.stop();
    }
  });

  test("open_url hands an https link to the default handler and refuses tel:", async () => {
    await invokeOk(host, "plugin:opener|open_url", { url: "https://example.com/e2e-open" });
    await waitFor(async () => (await readOpened()).includes("https://example.com/e2e-open"), { what: "the handler" });
    const refused = await host.invoke("plugin:opener|open_url", { url: "tel:+15550123" });
    assert.equal(refused.ok, false);
    assert.equal(typeof refused.error, "string");
  });

  test("a click on a _blank link opens it through the opener instead of navigating", async () => {
    const before = await host.driver.getCurrentUrl();
    await host.driver.executeScript(`
      for (const [id, href] of [["e2e-link", "https://example.com/e2e-clicked"], ["e2e-tel", "tel:+15550199"]]) {
        const a = document.createElement("a");
        a.id = id; a.href = href; a.target = "_blank"; a.textContent = id;
        a.style = "position:fixed;top:" + (id === "e2e-tel" ? 40 : 10) + "px;left:10px;z-index:99999;font-size:20px";
        document.body.append(a);
      }`);
    await host.driver.findElement({ id: "e2e-tel" }).click();
    await host.driver.findElement({ id: "e2e-link" }).click();
    await waitFor(async () => (await readOpened()).includes("https://example.com/e2e-clicked"), { what: "the click" });
    await sleep(500);
    assert.ok(!(await readOpened()).includes("tel:"), "a tel: link is refused by the opener's scope");
    assert.equal(await host.driver.getCurrentUrl(), before);
  });

  test("presses on a drag region drag the window; a double press toggles maximize", async () => {
    const sent = await host.page(`
      const calls = [];
      const bridge = window.__VANTLE_HOST__;
      const invoke = bridge.invoke;
      bridge.invoke = (command, args) => { calls.push([command, args]); return invoke.call(bridge, command, args); };
      const region = document.createElement("header");
      region.setAttribute("data-drag-region", "");
      const button = document.createElement("button");
      region.append(button);
      document.body.append(region);
      const press = (target, detail) => target.dispatchEvent(
        new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0, detail }));
      press(region, 1);
      press(region, 2);
      press(button, 1);
      region.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 2, detail: 1 }));
      bridge.invoke = invoke;
      region.remove();
      done(calls);`);
    assert.deepEqual(sent, [
      ["plugin:window|start_dragging", { label: "main" }],
      ["plugin:window|internal_toggle_maximize", { label: "main" }],
    ]);
  });

  test("the host name stays refused; the app version answers", async () => {
    const hostname = await host.invoke("plugin:os|hostname");
    assert.equal(hostname.ok, false);
    assert.equal(await invokeOk(host, "plugin:app|version"), "0.1.4");
  });
});
