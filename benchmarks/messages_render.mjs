#!/usr/bin/env node
// Timeline rendering benchmark in Chromium: the first render (to the end of its commit, and to the
// next paint) of a page of 50 and of 500 mixed messages with their Markdown, and the re-render of the
// same rows after a state change that touches none of them (with rows that skip an unchanged message,
// as a timeline list renders them, and with plain rows whose bodies alone skip). Prints medians; never
// fails on them.
//
// Usage: node benchmarks/messages_render.mjs [--rounds N]   (needs npm ci in web/ and e2e/)
// Not part of CI.
import { execFile, spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const rounds = Number(process.argv[process.argv.indexOf("--rounds") + 1]) || 7;
const { chromium } = createRequire(path.join(top, "e2e", "package.json"))("playwright-core");

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const ms = (value) => `${value.toFixed(value < 10 ? 2 : 1)} ms`;

const work = await mkdtemp(path.join(tmpdir(), "vantle-bench-"));
let server;
let browser;
try {
  await promisify(execFile)(path.join(top, "web", "node_modules", ".bin", "vite"),
    ["build", "--config", path.join(top, "e2e", "browser", "fixtures", "vite.config.mjs")],
    { cwd: path.join(top, "web"), env: { ...process.env, VANTLE_FIXTURES_OUT: path.join(work, "pages") } });
  const port = 20_000 + Math.floor(Math.random() * 20_000);
  server = spawn(process.execPath, [path.join(top, "e2e", "browser", "static-server.mjs"), path.join(work, "pages"), String(port)], {
    stdio: "ignore",
  });
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  for (let i = 0; i < 50; i++) {
    try {
      await page.goto(`http://127.0.0.1:${port}/bench.html`);
      break;
    } catch {
      await new Promise((r) => setTimeout(r, 100));
    }
  }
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
  await browser?.close();
  server?.kill();
  await rm(work, { recursive: true, force: true });
}
