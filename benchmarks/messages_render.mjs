#!/usr/bin/env node
// Timeline rendering benchmark in Chromium: the first render (to the end of its commit, and to the
// next paint) of a page of 50 and of 500 mixed messages with their Markdown, and the re-render of the
// same rows after a state change that touches none of them (with rows that skip an unchanged message,
// as a timeline list renders them, and with plain rows whose bodies alone skip). Prints medians; never
// fails on them.
//
// Usage: node benchmarks/messages_render.mjs [--rounds N]   (needs npm ci in web/ and e2e/)
// Not part of CI.
import { median, openFixturePage } from "./fixturePage.mjs";

const rounds = Number(process.argv[process.argv.indexOf("--rounds") + 1]) || 7;
const ms = (value) => `${value.toFixed(value < 10 ? 2 : 1)} ms`;

const { page, close } = await openFixturePage("bench");
try {
  await page.waitForFunction(() => typeof window.runBench === "function");
  await page.evaluate(() => window.runBench(50, true)); // warm-up: code loaded and compiled once
  console.log(`Timeline render in Chromium (production build), median of ${rounds} rounds:`);
  for (const [count, memoRows] of [[50, true], [500, true], [500, false]]) {
    const runs = [];
    for (let r = 0; r < rounds; r++) runs.push(await page.evaluate(([n, m]) => window.runBench(n, m), [count, memoRows]));
    console.log(
      `  ${String(count).padStart(3)} messages, ${memoRows ? "memoised rows" : "plain rows   "}: ` +
        `first render ${ms(median(runs.map((r) => r.firstRenderMs)))}, ` +
        `to the next paint ${ms(median(runs.map((r) => r.firstPaintMs)))}, ` +
        `re-render after an unrelated change ${ms(median(runs.map((r) => r.rerenderMs)))} ` +
        `(max ${ms(Math.max(...runs.map((r) => r.rerenderMs)))})`,
    );
  }
} finally {
  await close();
}
