#!/usr/bin/env node
// Message Markdown cost bound in Chromium (production build): every worst case of the generator in
// web/ui/markdownStress.ts at 1, 10, 100 and 200 KB, rendered alone in a timeline row, timed from the
// update to the next paint (median of the rounds, wall clock, and the page's main-thread CPU time, which
// other work on the machine does not stretch); per construct the worst shape, and the worst of all against
// the 100 ms bound. Then a timeline of ordinary messages, with the time the cost estimate took over all
// their bodies. Prints figures; never fails on them.
//
// Usage: node benchmarks/markdown_bound.mjs [--rounds N] [--messages N]   (needs npm ci in web/ and e2e/)
// Not part of CI.
import { cpus, loadavg } from "node:os";
import { median, openFixturePage } from "./fixturePage.mjs";

const option = (name, fallback) => Number(process.argv[process.argv.indexOf(name) + 1]) || fallback;
const rounds = option("--rounds", 5);
const count = option("--messages", 5000);
const BOUND_MS = 100;
const SIZES = [1_000, 10_000, 100_000, 200_000];
const ms = (value) => `${value.toFixed(value < 10 ? 1 : 0)} ms`.padStart(8);

const { page, close } = await openFixturePage("markdown-bench");
try {
  await page.waitForFunction(() => typeof window.renderCase === "function");
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable", { timeDomain: "threadTicks" });
  const threadTime = async () =>
    (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "ThreadTime").value * 1000;
  // One render: wall-clock figures from the page, and the main thread's CPU time around it.
  const measure = async (run) => {
    await page.evaluate(() => window.clearPage());
    const before = await threadTime();
    const timing = await run();
    return { ...timing, cpuMs: (await threadTime()) - before };
  };

  console.log(`Message Markdown in Chromium (production build), median of ${rounds} rounds, ` +
    `${cpus().length} CPUs, load ${loadavg()[0].toFixed(1)}; bound ${BOUND_MS} ms to the next paint.`);
  console.log("  size  construct               wall     cpu  worst shape");
  let worst = { paintMs: 0 };
  let worstCpu = { cpuMs: 0 };
  for (const size of SIZES) {
    const cases = await page.evaluate((s) => window.prepareCases(s), size);
    // Warm-up: every case once, so the figures are of code the page has already compiled.
    for (const index of cases.keys()) await measure(() => page.evaluate((i) => window.renderCase(i), index));
    const byConstruct = new Map();
    for (const [index, c] of cases.entries()) {
      const runs = [];
      for (let r = 0; r < rounds; r++) runs.push(await measure(() => page.evaluate((i) => window.renderCase(i), index)));
      const result = {
        ...c,
        size,
        paintMs: median(runs.map((r) => r.paintMs)),
        cpuMs: median(runs.map((r) => r.cpuMs)),
        plain: runs[0].plain,
      };
      const held = byConstruct.get(c.construct);
      if (!held || result.paintMs > held.paintMs) byConstruct.set(c.construct, result);
      if (result.paintMs > worst.paintMs) worst = result;
      if (result.cpuMs > worstCpu.cpuMs) worstCpu = result;
    }
    for (const [construct, r] of byConstruct) {
      console.log(`  ${String(size / 1000).padStart(3)}KB ${construct.padEnd(22)}${ms(r.paintMs)}${ms(r.cpuMs)}  ` +
        `${r.shape}${r.plain ? " (plain text)" : ""}`);
    }
  }
  console.log(`  worst of all: ${worst.construct} / ${worst.shape} at ${worst.size / 1000} KB, ` +
    `${ms(worst.paintMs).trim()} (cpu ${ms(worst.cpuMs).trim()}): ` +
    `${worst.paintMs <= BOUND_MS ? "within" : "OVER"} the ${BOUND_MS} ms bound`);
  console.log(`  most CPU: ${worstCpu.construct} / ${worstCpu.shape} at ${worstCpu.size / 1000} KB, ` +
    `${ms(worstCpu.cpuMs).trim()} (wall ${ms(worstCpu.paintMs).trim()})`);

  await page.evaluate(() => window.renderTimeline(50)); // warm-up
  const timeline = await measure(() => page.evaluate((n) => window.renderTimeline(n), count));
  console.log(`Timeline of ${count} ordinary messages: first render ${ms(timeline.commitMs).trim()}, ` +
    `to the next paint ${ms(timeline.paintMs).trim()}; the cost estimate of all their bodies took ` +
    `${ms(timeline.estimateMs).trim()}, ${timeline.plainCount} shown as plain text`);
} finally {
  await close();
}
