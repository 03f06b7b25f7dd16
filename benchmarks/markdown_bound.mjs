#!/usr/bin/env node
// What message Markdown costs a person in Chromium (production build): the longest task of the page's
// script thread (its long-task entries, 50 ms and more) while a message arrives in an open channel, while
// a channel of 50 such messages opens, and while the reader then goes up that channel a view at a time
// (at most READ_UP_SCREENS views: text is drawn as the reader comes near it), for every worst case of the
// generator in e2e/browser/fixtures/markdownStress.ts at 1, 10, 100 and 200 KB and 1 MB, in a pane 400 px wide (the
// thread pane); per construct the worst shape. The 50 messages of a channel share their text, so it is parsed once and
// drawn 50 times. Then the ordinary corpus, and how many of its messages show as Markdown. Also the
// page's main-thread CPU time over all of it. Prints figures; never fails on them.
//
// Usage: node benchmarks/markdown_bound.mjs [--sizes 1000,10000] [--only <construct>] [--width 400]
// (needs npm ci in web/ and e2e/). Not part of CI.
import { cpus, loadavg } from "node:os";
import { openFixturePage } from "./fixturePage.mjs";

const argument = (name) => (process.argv.includes(name) ? process.argv[process.argv.indexOf(name) + 1] : undefined);
const SIZES = (argument("--sizes") ?? "1000,10000,100000,200000,1000000").split(",").map(Number);
const only = argument("--only");
const width = Number(argument("--width") ?? 400);
const CHANNEL = 50;
const READ_UP_SCREENS = 20;
const BOUND_MS = 100;
const ms = (value) => (value === 0 ? "<50 ms" : `${value.toFixed(0)} ms`).padStart(8);
const sizeText = (size) => (size >= 1_000_000 ? `${size / 1_000_000}MB` : `${size / 1000}KB`).padStart(5);

const { page, close } = await openFixturePage("markdown-bench");
try {
  await page.waitForFunction(() => typeof window.arriveCase === "function");
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable", { timeDomain: "threadTicks" });
  const threadMs = async () =>
    (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "ThreadTime").value * 1000;
  const cpuAtStart = await threadMs();
  // The page compiles its parser and layout code, and loads its fonts, the first time it draws a message:
  // once per page, not per message. The corpus drawn once first takes that out of the first case.
  await page.evaluate(() => window.renderCorpus());

  console.log(
    `Message Markdown in Chromium (production build), ${width} px pane, ${cpus().length} CPUs, ` +
      `load ${loadavg()[0].toFixed(1)} (a loaded machine stretches every figure); bound ${BOUND_MS} ms a task.`,
  );
  console.log("   size  construct               arrival    open 50    read up  worst shape (arrival / open / read up)");
  let worst = { longestMs: -1 };
  for (const size of SIZES) {
    const cases = await page.evaluate((s) => window.prepareCases(s), size);
    const byConstruct = new Map();
    for (const [index, c] of cases.entries()) {
      if (only && c.construct !== only) continue;
      const arrival = await page.evaluate(([i, w]) => window.arriveCase(i, w), [index, width]);
      await page.evaluate(() => window.clearPage());
      const open = await page.evaluate(([i, w, n]) => window.openCase(i, w, n), [index, width, CHANNEL]);
      const readUp = await page.evaluate((n) => window.readUp(n), READ_UP_SCREENS);
      await page.evaluate(() => window.clearPage());
      const none = { longestMs: -1 };
      const held = byConstruct.get(c.construct) ?? { arrival: none, open: none, readUp: none };
      for (const [what, r] of [["arrival", arrival], ["open", open], ["readUp", readUp]]) {
        if (r.longestMs > held[what].longestMs) held[what] = { ...r, shape: c.shape };
      }
      byConstruct.set(c.construct, held);
      for (const [what, r] of [["arrival", arrival], ["open", open], ["read up", readUp]]) {
        if (r.longestMs > worst.longestMs) worst = { ...r, what, size, construct: c.construct, shape: c.shape };
      }
    }
    for (const [construct, { arrival, open, readUp }] of byConstruct) {
      const shapes = [...new Set([arrival.shape, open.shape, readUp.shape])].join(" / ");
      console.log(
        `  ${sizeText(size)} ${construct.padEnd(22)}${ms(arrival.longestMs)}   ${ms(open.longestMs)}   ` +
          `${ms(readUp.longestMs)}  ${shapes}${arrival.plain ? " (plain text)" : ""}`,
      );
    }
  }
  console.log(
    `  longest task of all: ${worst.construct} / ${worst.shape} at ${sizeText(worst.size).trim()} on ${worst.what}, ` +
      `${ms(worst.longestMs).trim()}: ${worst.longestMs <= BOUND_MS ? "within" : "OVER"} the ${BOUND_MS} ms bound`,
  );

  const corpus = await page.evaluate(() => window.renderCorpus());
  const markdown = corpus.filter((m) => m.markdown).length;
  console.log(`Ordinary corpus: ${markdown} of ${corpus.length} messages shown as Markdown`);
  for (const m of corpus) {
    console.log(`  ${m.markdown ? "Markdown  " : "PLAIN TEXT"} ${ms(m.longestMs)}  ${m.name} (${(m.length / 1000).toFixed(1)} KB)`);
  }
  console.log(`Main-thread CPU time over the whole run: ${((await threadMs()) - cpuAtStart).toFixed(0)} ms`);
} finally {
  await close();
}
