// Later starts of the real host: one instance per session, the window brought forward, links handed over,
// the scheme registration written at every start, and a setup hook that cannot make the meetings folder.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, readFile, rm, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";

import {
  env, sleep, startDirect, startHost, startWindowManager, stopWindowManager, waitFor, windowsNamed, xprop,
} from "./harness.mjs";

const run = promisify(execFile);
const desktopEntry = () => path.join(process.env.XDG_DATA_HOME, "applications", `${env.appId}.desktop`);
const mimeappsList = () => path.join(process.env.XDG_CONFIG_HOME, "mimeapps.list");

async function defaultHandler() {
  const { stdout } = await run("gio", ["mime", "x-scheme-handler/vantle"]);
  const match = stdout.match(/Default application for .*: (\S+)/);
  return match ? match[1] : null;
}

async function mainWindowId() {
  const [window, ...others] = await waitFor(async () => {
    const found = await windowsNamed("Vantle");
    return found.length ? found : null;
  }, { what: "window main" });
  assert.equal(others.length, 0, "one window only");
  return window.id;
}
const wmState = async (id) => (await xprop(["-id", id, "WM_STATE"])).match(/window state: (\w+)/)?.[1];
const activeWindow = async () => (await xprop(["-root", "_NET_ACTIVE_WINDOW"])).match(/# (0x[0-9a-f]+)/)?.[1];
const sameWindow = (a, b) => a && b && parseInt(a, 16) === parseInt(b, 16);

describe("later starts", () => {
  let host;
  let windowManager;
  before(async () => {
    windowManager = await startWindowManager();
    host = await startHost();
  });
  after(async () => {
    await host?.quit();
    await stopWindowManager(windowManager);
  });

  test("a second start while minimized brings the window forward and exits 0", async () => {
    const id = await mainWindowId();
    await run("xdotool", ["windowminimize", id]);
    await waitFor(async () => (await wmState(id)) === "Iconic", { what: "the window to be minimized" });

    const later = await startDirect([]);
    assert.equal(later.code, 0, later.stderr);
    await waitFor(async () => (await wmState(id)) === "Normal", { what: "the window to be restored" });
    await waitFor(async () => sameWindow(await activeWindow(), id), { what: "the window to have the focus" });
    assert.equal((await windowsNamed("Vantle")).length, 1, "the later start opened no window");
  });

  test("only a single link of the vantle scheme reaches the page", async () => {
    await host.record("deep-link://new-url");
    for (const args of [["vantle://invite/first"], ["vantle://a", "vantle://b"], ["https://example.com/x"], [],
                        ["vantle://invite/second"]]) {
      const later = await startDirect(args);
      assert.equal(later.code, 0, `${args}: ${later.stderr}`);
    }
    // Later starts are handled one after another, so the last link arriving means the others were seen.
    const events = await waitFor(async () => {
      const seen = await host.events("deep-link://new-url");
      return seen.length >= 2 ? seen : null;
    }, { what: "the second link" });
    await sleep(300);
    assert.deepEqual((await host.events("deep-link://new-url")).map((e) => e.payload),
      [["vantle://invite/first"], ["vantle://invite/second"]]);
    assert.equal(events[0].event, "deep-link://new-url");
    assert.deepEqual(await host.invoke("plugin:deep-link|get_current"), { ok: true, value: ["vantle://invite/second"] });
  });

  // Written beside the start, off the main thread: each check waits for it a moment.
  const registered = () => waitFor(async () => (await defaultHandler()) === `${env.appId}.desktop`,
    { what: "the scheme registration" });

  test("the scheme registration is in place and is written again at the next start", async () => {
    await registered();
    const entry = await readFile(desktopEntry(), "utf8");
    assert.match(entry, /^MimeType=x-scheme-handler\/vantle;$/m);
    // Quoted only when the path holds a character that desktop entries reserve.
    const plain = !/[ \t\n"'\\><~|&;$*?#()`]/.test(env.host);
    const program = plain ? env.host : `"${env.host.replace(/["`$\\]/g, "\\$&")}"`;
    assert.ok(entry.split("\n").includes(`Exec=${program.replaceAll("%", "%%")} %u`), entry);

    await rm(desktopEntry());
    await writeFile(mimeappsList(), "[Default Applications]\nx-scheme-handler/vantle=someone-else.desktop\n");
    assert.notEqual(await defaultHandler(), `${env.appId}.desktop`);
    await host.quit();
    host = await startHost();
    await registered();
  });
});

describe("setup hook", () => {
  test("a meetings folder taken by a file ends the start with the setup message", async () => {
    const dataDir = path.join(process.env.XDG_DATA_HOME, env.appId);
    const meetings = path.join(dataDir, "meetings");
    await rm(meetings, { recursive: true, force: true });
    await mkdir(dataDir, { recursive: true });
    await writeFile(meetings, "not a folder");
    try {
      const start = await startDirect([]);
      assert.notEqual(start.code, 0);
      assert.match(start.stderr, /^Failed to setup app: error encountered during setup hook: .*meetings/m);
      assert.equal(await readFile(meetings, "utf8"), "not a folder");
    } finally {
      await rm(meetings, { force: true });
    }
  });
});
