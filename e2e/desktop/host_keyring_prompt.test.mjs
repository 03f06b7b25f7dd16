// A first start on a fresh account whose Secret Service is started on demand and has no keyring yet, so
// that keeping a secret opens the "new keyring" prompt, which nobody answers here: with no stored session
// the sign-in screen shows without the Secret Service being asked anything, and the prompt comes only when
// a value is sealed.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { chmod, mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";

import { env, sleep, startHost, waitFor } from "./harness.mjs";

const run = promisify(execFile);
const pageText = (host) => host.driver.executeScript("return document.body ? document.body.innerText : ''");

// A session bus of the account's own: the Secret Service (gnome-keyring) is started by the bus on the first
// call, and its prompter shows on this display. A monitor logs every call made to it.
async function startAccountBus(account) {
  const folders = { HOME: "home", XDG_DATA_HOME: "data", XDG_CONFIG_HOME: "config", XDG_CACHE_HOME: "cache",
    XDG_RUNTIME_DIR: "runtime" };
  const accountEnv = { ...process.env };
  for (const [name, folder] of Object.entries(folders)) {
    accountEnv[name] = path.join(account, folder);
    await mkdir(accountEnv[name], { recursive: true, mode: 0o700 });
  }
  delete accountEnv.GNOME_KEYRING_CONTROL;
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"],
    { env: accountEnv, stdio: ["ignore", "pipe", "ignore"] });
  const address = await new Promise((resolve, reject) => {
    let out = "";
    bus.stdout.on("data", (chunk) => {
      out += chunk;
      if (out.includes("\n")) resolve(out.trim());
    });
    bus.on("exit", () => reject(new Error("the account's bus did not start")));
  });
  accountEnv.DBUS_SESSION_BUS_ADDRESS = address;
  const log = path.join(account, "secret-service-calls.log");
  const monitor = spawn("sh", ["-c", `exec dbus-monitor "destination='org.freedesktop.secrets'" > '${log}'`],
    { env: accountEnv, stdio: "ignore" });
  // The monitor's first line is its own name on the bus: from then on it sees every call.
  await waitFor(async () => (await readFile(log, "utf8").catch(() => "")).includes("NameAcquired"),
    { what: "the bus monitor" });
  return { env: accountEnv, log, stop: () => { monitor.kill(); bus.kill(); } };
}

// The keyring's prompt windows on the display, newest last.
async function promptWindows() {
  const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--class", "gcr-prompter"]).catch(() => ({ stdout: "" }));
  return stdout.trim().split("\n").filter(Boolean);
}

// Cancels a prompt as a person would: Escape in it.
async function cancelPrompt(window) {
  await run("xdotool", ["windowfocus", "--sync", window]);
  await run("xdotool", ["key", "Escape"]);
}

// Method calls to the Secret Service in the monitor's log, by member name.
async function secretServiceCalls(log) {
  const text = await readFile(log, "utf8");
  return [...text.matchAll(/^method call .*member=(\w+)/gm)].map((m) => m[1]);
}

describe("a keyring that would prompt", () => {
  let account;
  let host;
  before(async () => {
    const folder = path.join(env.runDir, "fresh-account");
    account = await startAccountBus(folder);
    // The host on that account: the same binary, started by WebDriver through this script.
    const launcher = path.join(folder, "host.sh");
    const exports = ["HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
      "DBUS_SESSION_BUS_ADDRESS"].map((name) => `export ${name}='${account.env[name]}'\n`).join("");
    await writeFile(launcher, `#!/bin/sh\nunset GNOME_KEYRING_CONTROL\n${exports}exec '${env.host}' "$@"\n`);
    await chmod(launcher, 0o755);
    host = await startHost({ binary: launcher });
  });
  after(async () => {
    // A prompt left open would hold the host's store, and so its end.
    for (const window of await promptWindows()) await cancelPrompt(window).catch(() => {});
    await host?.quit();
    account?.stop();
  });

  test("the sign-in screen shows with no stored session and the Secret Service is not asked", async () => {
    await waitFor(async () => (await pageText(host)).includes("Sign in to Vantle"),
      { timeout: 15000, what: "the sign-in screen" });
    const stored = await host.invoke("plugin:store|load", { path: "session.json" });
    assert.ok(stored.ok, stored.error);
    assert.deepEqual(await host.invoke("plugin:store|get", { rid: stored.value, key: "session_token" }),
      { ok: true, value: [null, false] });
    assert.deepEqual(await secretServiceCalls(account.log), []);
  });

  test("sealing a value asks the keyring and waits on its prompt; a cancelled prompt leaves the key file",
    async () => {
      const stored = await host.invoke("plugin:store|load", { path: "session.json" });
      assert.ok(stored.ok, stored.error);
      const set = await host.invoke("plugin:store|set", { rid: stored.value, key: "session_token", value: "tok-9f" });
      assert.ok(set.ok, set.error);
      // Not awaited: the save waits for the key, and the key for the prompt.
      await host.page(`window.__e2eSave = window.__VANTLE_HOST__.invoke("plugin:store|save", { rid: args[0] })
        .then(() => "saved", (error) => "failed: " + error); done(true);`, stored.value);
      const prompt = await waitFor(async () => (await promptWindows()).at(-1), { what: "the keyring's prompt" });
      const calls = await secretServiceCalls(account.log);
      assert.ok(calls.includes("CreateCollection"), calls.join(", "));
      await sleep(500);
      const pending = () => host.page(`done(await Promise.race([window.__e2eSave, Promise.resolve("waiting")]))`);
      assert.equal(await pending(), "waiting");

      await cancelPrompt(prompt);
      await waitFor(async () => (await pending()) !== "waiting", { what: "the save to end" });
      assert.equal(await pending(), "saved");
      const keyFile = path.join(account.env.XDG_CONFIG_HOME, env.appId, "store.key");
      assert.match(await readFile(keyFile, "utf8"), /^[A-Za-z0-9+/]{43}=\n$/);
      const onDisk = await readFile(path.join(account.env.XDG_DATA_HOME, env.appId, "session.json"), "utf8");
      assert.match(JSON.parse(onDisk).session_token, /^sealed:v1:/);
    });
});
