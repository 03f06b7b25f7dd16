#!/usr/bin/env node
// A long message that mentions the user while the window is in the background, in Chromium: the real client
// (production build) signed in against the stand-in service, the message posted into #general by another
// member. Per shape of body, it prints the longest task of the page's script thread (a PerformanceObserver
// of "longtask": every task over 50 ms) from the post until a second after the notification showed, against
// the 100 ms bound, and the time to the notification; once with another conversation open, once with the
// channel itself open (its timeline then draws the message as well). Never fails on the figures.
//
// Usage: node benchmarks/notify_bound.mjs [--rounds N] [--port N]   (needs npm ci in web/, e2e/, localservice/)
// --port: the stand-in's port (default 9300); the client is served on the next but one. Not part of CI.
import { execFile, spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtemp, rm } from "node:fs/promises";
import { cpus, loadavg, tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const option = (name, fallback) => Number(process.argv[process.argv.indexOf(name) + 1]) || fallback;
const rounds = option("--rounds", 3);
const port = option("--port", 9300);
const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const MB = 1_000_000;

const SHAPES = [
  ["a short mention (the floor)", "@Ada, the notes are in."],
  ["unclosed brackets", `@Ada ${"[".repeat(MB)}`],
  ["links without a target's end", `@Ada ${"[a](".repeat(MB / 4)}`],
  ["code spans and marks", `@Ada ${"`a` *b* ".repeat(MB / 8)}`],
  ["heading marks on every line", `@Ada\n${"#\n".repeat(MB / 2)}`],
  ["prose", `@Ada ${"The launch notes are in the shared folder, see you at ten. ".repeat(MB / 60)}`],
];
const GENERAL = 102;
const BEN = 12;

const work = await mkdtemp(path.join(tmpdir(), "vantle-notify-bench-"));
process.env.VANTLE_CONTROL_SECRET = randomBytes(16).toString("hex");
process.env.E2E_SERVICE_URL = `http://127.0.0.1:${port}`;
process.env.E2E_STAGING_URL = `http://127.0.0.1:${port + 1}`;
process.env.E2E_WEB_URL = `http://127.0.0.1:${port + 2}`;
const children = [];
let browser;
try {
  await promisify(execFile)("npm", ["run", "build"], {
    cwd: path.join(top, "web"),
    env: {
      ...process.env,
      VANTLE_WEB_OUT: path.join(work, "web"),
      VANTLE_SERVICE_URL: process.env.E2E_SERVICE_URL,
      VANTLE_STAGING_SERVICE_URL: process.env.E2E_STAGING_URL,
    },
  });
  children.push(spawn(process.execPath, [path.join(top, "localservice", "server.mjs"), "--port", String(port), "--quiet"], { stdio: "ignore" }));
  children.push(spawn(process.execPath, [path.join(top, "e2e", "browser", "static-server.mjs"), path.join(work, "web"), String(port + 2)], { stdio: "ignore" }));
  const { control, launchBrowser, openSignedIn, subscribedTo, waitFor } = await import("../e2e/browser/harness.mjs");
  const { firstNotification, inBackground, recordNotifications } = await import("../e2e/browser/notifications.mjs");
  await waitFor(() => control("POST", "reset").then(() => true, () => false), { what: "the stand-in" });
  browser = await launchBrowser();
  await browser.context.grantPermissions(["notifications"], { origin: process.env.E2E_WEB_URL });

  async function once(body, channelOpen) {
    await control("POST", "reset");
    const page = await browser.newPage();
    await recordNotifications(page);
    await openSignedIn(page);
    const nav = page.getByRole("navigation", { name: "Conversations" });
    await nav.getByRole("button", { name: channelOpen ? "general" : "Vek" }).click();
    await subscribedTo(GENERAL);
    const other = await inBackground(page);
    const since = await page.evaluate(() => {
      window.longTasks = [];
      new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => [e.startTime, e.duration]))).observe({
        type: "longtask",
      });
      return performance.now();
    });
    await control("POST", "messages", { conversation_id: GENERAL, author_id: BEN, body });
    const { at: shownAt } = await waitFor(() => firstNotification(page), { what: "the notification", intervalMs: 20 });
    await page.waitForTimeout(1000);
    const tasks = await page.evaluate((t) => window.longTasks.filter(([start]) => start >= t).map(([, d]) => d), since);
    await other.close();
    await page.close();
    return { longest: Math.max(0, ...tasks), toNotification: shownAt - since };
  }

  const ms = (value) => `${value.toFixed(0)} ms`.padStart(7);
  console.log(`A mention of a megabyte in #general, the window in the background; Chromium, ${cpus().length} CPUs (load ${loadavg()[0].toFixed(1)}), worst of ${rounds}:`);
  console.log("  (longest script-thread task from the post to a second after the notification; 0 = none over 50 ms)");
  let worst = 0;
  for (const channelOpen of [false, true]) {
    console.log(channelOpen ? "  #general open:" : "  another conversation open:");
    for (const [label, body] of SHAPES) {
      const results = [];
      for (let i = 0; i < rounds; i++) results.push(await once(body, channelOpen));
      const longest = Math.max(...results.map((r) => r.longest));
      worst = Math.max(worst, longest);
      const shown = Math.max(...results.map((r) => r.toNotification));
      console.log(`    ${label.padEnd(30)} longest task ${ms(longest)}   notification after ${ms(shown)}`);
    }
  }
  console.log(`  worst task of all: ${ms(worst).trim()} (bound 100 ms): ${worst <= 100 ? "within" : "OVER"}`);
} finally {
  await browser?.close();
  for (const child of children) child.kill();
  await rm(work, { recursive: true, force: true });
}
