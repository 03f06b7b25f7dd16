#!/usr/bin/env node
// What a person meets in the message timeline of the real web client, in Chromium against the stand-in, for
// two builds side by side in one run, in alternating rounds: the client of a git revision (--old, built in a
// temporary worktree) and the client of this working tree, both production builds, one stand-in for both,
// a fresh browser context (1280x800) per round. Scenarios:
//   open    a channel of 50 ordinary messages opened from the sidebar once the shell shows: time from the
//           click until the rows in view are final (their last change), how often they change before
//           that, how often rows moved between painted frames (the browser's layout shifts), the largest
//           blank band in view, the longest task;
//   signin  the same from page load with a stored session, for the conversation the shell opens first;
//   scroll  wheel-scrolling up (100 px every 16 ms) from the bottom of a channel of 300 ordinary messages
//           that loads its older pages as it goes: frames over 50 ms, the longest task, the largest blank band;
//   heavy   every shape of the stress generator (markdownStress.ts) at --sizes, and pasted shapes no
//           generator holds (wide tables, logs, link paragraphs, a design document, CR and CRLF line ends,
//           a megabyte of short lines): the longest task and key delay while one arrives as the person
//           types, the longest task and first row on opening a channel of 50 of them, the longest task and
//           frames over 50 ms scrolling up through them; and, as a floor, the engine's own part of the
//           task that received the realtime frame (from a trace of the first round);
//   check   whether each heavy shape and each message of the ordinary mix shows as Markdown or as its source.
// Rows in view are sampled every animation frame through what every build shares (`.msg-scroll`,
// `article.msg[data-id]`, `.md`, the composer's textarea, the sidebar's entries). Medians of the rounds with
// their min and max, and new/old; it never fails on the figures. Not part of CI.
//
// Usage: node benchmarks/timeline_compare.mjs [--old 2912b4d] [--rounds 7] [--busy] [--cores 0,1]
//          [--only open,signin,scroll,heavy,check] [--sizes 10000,100000] [--shape <regular expression>]
//          [--heavy-scroll-s 6] [--port 9400]
// --busy: Chromium pinned to --cores (default 0,1) with a busy loop pinned to each of them; without it,
// Chromium is pinned to --cores only when given. --shape: only the heavy shapes whose name ("construct / shape")
// matches the regular expression (case aside), e.g. "pasted|tables / rows".
// --port: the first of four free loopback ports (stand-in, staging address, the two clients). Needs npm ci
// in web/, e2e/ and localservice/. The heavy shapes take nearly all of a full run (about 40 s a shape and
// round, some 340 shapes at the two sizes): --only open,signin,scroll,check takes minutes.
import { execFile } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { cpus, loadavg, tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { ADA, startBench } from "./timelineBench.mjs";
import { inspectRow, SHOWN_ELEMENTS, verdict } from "./timelineCheck.mjs";
import { ordinaryMessages } from "./timelineContent.mjs";
import { LONG_TASK, perClient, printTable, record } from "./timelineFigures.mjs";
import { runHeavy } from "./timelineHeavy.mjs";
import {
  clickEntry,
  endOf,
  figuresOf,
  inspectAll,
  longestStartedIn,
  QUIET_MS,
  shellShown,
  WAIT_MS,
  waitFinal,
  wheelUp,
} from "./timelinePage.mjs";

const argv = process.argv.slice(2);
const option = (name, fallback) => (argv.includes(name) ? argv[argv.indexOf(name) + 1] : fallback);
const OLD_REVISION = option("--old", "2912b4d");
const ROUNDS = Math.max(1, Number(option("--rounds", 7)));
const BUSY = argv.includes("--busy");
const CORES = option("--cores", BUSY ? "0,1" : null);
const SCENARIOS = ["open", "signin", "scroll", "heavy", "check"];
const ONLY = option("--only", SCENARIOS.join(",")).split(",");
const unknown = ONLY.filter((name) => !SCENARIOS.includes(name));
if (unknown.length) throw new Error(`--only: no scenario ${unknown.join(", ")} (there are ${SCENARIOS.join(", ")})`);
const runs = (name) => ONLY.includes(name);

const PEOPLE = [12, 13, 14]; // Ben, Chloe, Dev
const VEK_DM = 101; // the conversation the shell opens first for Ada
const SCROLL_LIMIT_MS = 120_000;

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const git = async (...args) => (await promisify(execFile)("git", ["-C", top, ...args])).stdout.trim();
const started = Date.now();
const work = await mkdtemp(path.join(tmpdir(), "vantle-timeline-"));
let bench;
let expectations;
let cleaned = false;
const cleanUp = async () => {
  if (cleaned) return;
  cleaned = true;
  await bench?.close();
  await expectations?.close();
  await rm(work, { recursive: true, force: true });
};
for (const signal of ["SIGINT", "SIGTERM"]) process.on(signal, () => cleanUp().finally(() => process.exit(130)));

try {
  const load = loadavg().map((l) => l.toFixed(1));
  const pinned = CORES ? `pinned to processors ${CORES}${BUSY ? ", a busy loop on each of them" : ""}` : "not pinned";
  console.log(
    `Timeline, old ${OLD_REVISION} against the working tree: ${cpus().length} CPUs, load ${load.join(" ")}; ` +
      `${ROUNDS} rounds, alternating; Chromium ${pinned}.`,
  );
  const dirty = (await git("status", "--porcelain", "--", "web")) !== "" ? ", with changes in web/ not committed" : "";
  console.log(`  old: ${(await git("log", "-1", "--format=%h %s", OLD_REVISION)).slice(0, 110)}`);
  console.log(`  new: the working tree at ${await git("log", "-1", "--format=%h", "HEAD")}${dirty}`);
  bench = await startBench({
    top,
    work,
    oldRevision: OLD_REVISION,
    cores: CORES,
    busy: BUSY,
    firstPort: Number(option("--port", 9400)),
    log: console.log,
  });
  const { clients } = bench;

  // Everyday: the rows in view of a conversation as it opens.
  const EVERYDAY = ["final", "first", "changes", "shifts", "blank", "longest", "after"];
  const everyday = () => Object.fromEntries(EVERYDAY.map((k) => [k, perClient()]));
  async function noteEveryday(fig, client, page, from, status) {
    const k = client.key;
    const f = await figuresOf(page, from, endOf(status));
    const why = status.first === null ? "no row showed" : "rows not final";
    record(fig.final[k], status.timedOut ? null : f.final, why);
    record(fig.first[k], f.first, "no row showed");
    record(fig.changes[k], status.timedOut ? null : f.changes, why);
    record(fig.shifts[k], f.shifts, "no layout shift entries in this browser");
    record(fig.blank[k], f.blank, "no row showed");
    record(fig.longest[k], f.longest);
    record(fig.after[k], await longestStartedIn(page, endOf(status), status.now));
    bench.notePane(client, f);
  }
  const printEveryday = (title, fig, notes) =>
    printTable(
      title,
      clients[0].label,
      [
        ["rows in view final", "ms", fig.final],
        ["first row shown", "ms", fig.first],
        ["changes before final", "count", fig.changes],
        ["rows moved between painted frames", "count", fig.shifts],
        ["largest blank band", "px", fig.blank],
        ["longest task until final", "ms", fig.longest, LONG_TASK],
        [`longest task in the ${QUIET_MS / 1000} s after`, "ms", fig.after, LONG_TASK],
      ],
      notes,
    );

  /** A channel of 50 ordinary messages opened from the sidebar; answers how its rows showed (round 1). */
  async function openChannel() {
    const token = await bench.freshWorld();
    const messages = ordinaryMessages(50, 1, PEOPLE);
    const channel = await bench.channelWith(token, "bench-open", messages);
    const fig = everyday();
    const notes = [];
    const looks = { texts: new Map(messages.map((m, i) => [String(channel.ids[i]), m.body])) };
    for (let round = 0; round < (runs("open") ? ROUNDS : 1); round++) {
      for (const client of bench.inOrder(round)) {
        await bench.inPage(client, round, notes, {}, async (page) => {
          await shellShown(page, channel.name, WAIT_MS);
          const clicked = await clickEntry(page, channel.name, channel.ids);
          await noteEveryday(fig, client, page, clicked, await waitFinal(page, WAIT_MS));
          if (round === 0 && runs("check")) {
            looks[client.key] = await inspectAll(page, channel.ids, inspectRow, SHOWN_ELEMENTS);
          }
        });
      }
    }
    if (runs("open"))
      printEveryday("open: a channel of 50 ordinary messages, from the click on its sidebar entry", fig, notes);
    return looks;
  }

  async function signIn() {
    const token = await bench.freshWorld();
    const ids = [];
    for (const m of ordinaryMessages(50, 2, [ADA.id, null])) ids.push(await bench.post(VEK_DM, m.author, m.body));
    await bench.rest(token, "POST", `conversations/${VEK_DM}/read`, { message_id: ids.at(-1) });
    const fig = everyday();
    const notes = [];
    for (let round = 0; round < ROUNDS; round++) {
      for (const client of bench.inOrder(round)) {
        await bench.inPage(client, round, notes, { watchFromStart: true }, async (page) => {
          await noteEveryday(fig, client, page, 0, await waitFinal(page, WAIT_MS));
        });
      }
    }
    const title =
      "signin: from page load with a stored session, the conversation the shell opens first (50 ordinary messages)";
    printEveryday(title, fig, notes);
  }

  async function scrollUp() {
    const token = await bench.freshWorld();
    const channel = await bench.channelWith(token, "bench-scroll", ordinaryMessages(300, 3, PEOPLE));
    const fig = Object.fromEntries(["slow", "longest", "blank", "time", "seen"].map((k) => [k, perClient()]));
    const notes = [];
    for (let round = 0; round < ROUNDS; round++) {
      for (const client of bench.inOrder(round)) {
        const k = client.key;
        await bench.inPage(client, round, notes, {}, async (page) => {
          await shellShown(page, channel.name, WAIT_MS);
          await clickEntry(page, channel.name, channel.ids);
          await waitFinal(page, WAIT_MS);
          const from = await page.evaluate((ids) => window.__tl.startWatch(ids), channel.ids);
          const { atTop, ms } = await wheelUp(page, SCROLL_LIMIT_MS);
          const f = await page.evaluate((a) => window.__tl.figures(a, performance.now()), from);
          record(fig.slow[k], f.slowFrames);
          record(fig.longest[k], f.longest);
          record(fig.blank[k], f.blankAll, "no row in view");
          record(fig.time[k], atTop ? ms : null, `top not reached in ${SCROLL_LIMIT_MS / 1000} s`);
          record(fig.seen[k], f.seen);
          bench.notePane(client, f);
        });
      }
    }
    printTable(
      "scroll: wheel up (100 px every 16 ms) from the bottom of a channel of 300 ordinary messages to its top",
      clients[0].label,
      [
        ["frames over 50 ms", "count", fig.slow],
        ["longest task", "ms", fig.longest, LONG_TASK],
        ["largest blank band", "px", fig.blank],
        ["time to the top", "ms", fig.time],
        ["rows seen in view", "of 300", fig.seen],
      ],
      notes,
    );
  }

  async function printOrdinaryCheck(looks) {
    console.log("\ncheck: the ordinary mix of #bench-open (50 messages), each row as it showed in view");
    for (const client of clients) {
      const shown = looks[client.key];
      if (!shown) {
        console.log(`  ${client.label}: not checked (its round failed)`);
        continue;
      }
      const off = [];
      for (const [id, text] of looks.texts) {
        const look = verdict(shown.get(id), await expectations.expected(text));
        if (look !== "Markdown") off.push(`${look}: ${JSON.stringify(text.slice(0, 60))}`);
      }
      console.log(`  ${client.label}: ${looks.texts.size - off.length} of ${looks.texts.size} as Markdown`);
      for (const line of off) console.log(`    ${line}`);
    }
  }

  const looks = runs("open") || runs("check") ? await openChannel() : null;
  if (runs("signin")) await signIn();
  if (runs("scroll")) await scrollUp();
  if (runs("heavy") || runs("check")) {
    expectations = await runHeavy(bench, {
      top,
      work,
      rounds: ROUNDS,
      sizes: option("--sizes", "10000,100000").split(",").map(Number),
      shape: new RegExp(option("--shape", ""), "i"),
      heavyScrollMs: Number(option("--heavy-scroll-s", 6)) * 1000,
      timing: runs("heavy"),
      check: runs("check"),
      busy: BUSY,
      boundMs: BUSY ? 200 : 100,
    });
  }
  if (runs("check")) await printOrdinaryCheck(looks);

  const widths = Object.entries(bench.paneWidths).map(([k, w]) => `${w} px wide (${k})`);
  console.log(`\npane: .msg-scroll ${widths.join(", ") || "not measured"}`);
  if (bench.pageErrors.length)
    console.log(`page errors: ${bench.pageErrors.length}, the first: ${bench.pageErrors[0]}`);
  console.log(`run took ${((Date.now() - started) / 60_000).toFixed(1)} min`);
} finally {
  await cleanUp();
}
