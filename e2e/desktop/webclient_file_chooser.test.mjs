// The chooser behind the composer's attach button, in the real host as a person starts it: without WebDriver,
// which answers a page's file inputs itself and never shows a chooser. Driven from the keyboard under a
// window manager: the attach button opens the chooser, a path typed into it and Enter choose a file and close
// it. Every chosen file reaches the message, and the host writes no GTK critical on its error output.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";

import {
  env, hostRunning, restoreSignedIn, startHost, startStandIn, startWindowManager, stopWindowManager, waitFor,
  windowsNamed,
} from "./harness.mjs";

const run = promisify(execFile);
const xdotool = (...args) => run("xdotool", args.map(String));
const BEN_DM = 106;
const CHOOSER = "Select Files";
// Each opening is a new chance for the chooser to misdeliver its closing key, so it is opened several times.
const FILES = ["notes-1.txt", "notes-2.txt", "notes-3.txt", "notes-4.txt", "notes-5.txt", "notes-6.txt"];

describe("the file chooser of the host", () => {
  let service;
  let manager;
  let host;
  let stderr = "";
  let folder;
  before(async () => {
    service = await startStandIn();
    await service.control("POST", "assistant", { enabled: false });
    manager = await startWindowManager();
    folder = path.join(env.runDir, "chooser");
    await mkdir(folder, { recursive: true });
    for (const name of FILES) await writeFile(path.join(folder, name), `${name}\n`);
    // A stored session, as a later start of the program finds it.
    const driven = await startHost();
    await restoreSignedIn(driven, service, { email: "ben@northwind.example", workspace_id: 1, name: "Ben Ortiz" });
    await driven.quit();
    host = spawn(env.host, [], { stdio: ["ignore", "ignore", "pipe"] });
    host.stderr.on("data", (chunk) => (stderr += chunk));
  });
  after(async () => {
    if (host && host.exitCode === null) {
      host.kill("SIGTERM");
      await new Promise((resolve) => host.once("exit", resolve));
    }
    await waitFor(async () => !(await hostRunning()), { what: "the host to end" });
    await stopWindowManager(manager);
    await service?.stop();
  });

  const messagePosts = async () =>
    (await service.requests()).filter((r) => r.method === "POST" && r.path === `/app-api/v1/conversations/${BEN_DM}/messages`);

  test("files chosen by a typed path are attached, and the host reports no GTK critical", async () => {
    const [window] = await waitFor(async () => {
      const found = await windowsNamed("Vantle");
      return found.length > 0 && found;
    }, { timeout: 15000, what: "the window" });
    await xdotool("windowactivate", "--sync", window.id);
    // The conversation with Vek opens with its composer focused; a message sent from the keyboard shows that
    // the page is there to take the keys.
    await waitFor(async () => {
      if ((await messagePosts()).length > 0) return true;
      await xdotool("type", "--delay", 20, "ready");
      await xdotool("key", "Return");
      return waitFor(async () => (await messagePosts()).length > 0, { timeout: 3000, what: "the first message" })
        .catch(() => false);
    }, { timeout: 30000, what: "the composer to take the keys" });

    await xdotool("key", "Tab");
    for (const name of FILES) {
      await xdotool("key", "Return");
      const [chooser] = await waitFor(async () => {
        const found = await windowsNamed(CHOOSER);
        return found.length > 0 && found;
      }, { what: "the chooser" });
      await xdotool("windowactivate", "--sync", chooser.id);
      await xdotool("type", "--delay", 30, path.join(folder, name));
      await xdotool("key", "Return");
      await waitFor(async () => (await windowsNamed(CHOOSER)).length === 0, { what: `the chooser to close on ${name}` })
        .catch((error) => assert.fail(`${error.message}; the host's error output:\n${stderr}`));
    }

    await xdotool("key", "shift+Tab");
    await xdotool("type", "--delay", 20, "files");
    await xdotool("key", "Return");
    const sent = await waitFor(async () => (await messagePosts()).find((r) => r.form?.some((part) => part.filename)),
      { what: "the message with its files" });
    assert.deepEqual(sent.form.filter((part) => part.filename).map((part) => part.filename), FILES);
    assert.doesNotMatch(stderr, /Gtk-CRITICAL/, stderr);
  });
});
