#!/usr/bin/env node
// How the client reads a response's JSON, in Chromium with no DevTools attached: with DevTools (Playwright,
// the timeline benchmark) the browser's network agent decodes a large text body in a task of its own, which
// a person never meets. A page of 50 messages is served on loopback; the page reads it as the client does
// (`readJson` of `web/data/readJson.ts`) and as it did before (`JSON.parse(await res.text())`), alternating,
// and prints per body the longest task (long-task entries, 50 ms and more) and the time until the value.
//
// Usage: node benchmarks/response_read.mjs [--rounds N] [--port N] [--cores 2,3]   (needs npm ci in web/)
// Not part of CI.
import { spawn } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import http from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { ordinaryMessages } from "./timelineContent.mjs";
import { median } from "./timelineFigures.mjs";

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at < 0 ? fallback : process.argv[at + 1];
};
const rounds = Number(option("--rounds", 5));
const port = Number(option("--port", 9555));
const cores = option("--cores", "");
const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

const THAI = "การประชุมครั้งนี้จะพูดถึงแผนงานของไตรมาสหน้าและงบประมาณที่ทีมต้องใช้";
let lines = "";
for (let i = 0; lines.length < 1_000_000 - 20; i++) lines += `ok ${i}\n`;
const page = (bodies) =>
  JSON.stringify({
    messages: bodies.map((body, i) => ({ id: 1000 + i, author_id: 12, body, created_at: "2026-12-01T10:00:00Z" })),
    has_more: true,
  });
const BODIES = [
  ["50 ordinary messages", page(ordinaryMessages(50, 3, [12, 13, 14]).map((m) => m.body))],
  ["50 of 10 KB Thai", page(Array.from({ length: 50 }, () => THAI.repeat(1 + 10_000 / THAI.length).slice(0, 10_000)))],
  [
    "50 of 100 KB Thai",
    page(Array.from({ length: 50 }, () => THAI.repeat(1 + 100_000 / THAI.length).slice(0, 100_000))),
  ],
  // An escaped quote every six bytes: the most strings to find the ends of.
  ["50 of 100 KB of links with titles", page(Array.from({ length: 50 }, () => '[a](/b "t") '.repeat(8334)))],
  ["50 of a megabyte of short lines", page(Array.from({ length: 50 }, () => lines))],
];

const ts = createRequire(path.join(top, "web", "package.json"))("typescript");
const source = await readFile(path.join(top, "web", "data", "readJson.ts"), "utf8");
const readJson = ts
  .transpileModule(source, { compilerOptions: { target: ts.ScriptTarget.ES2022 } })
  .outputText.replace(/^export /gm, "");

const script = `<!doctype html><meta charset="utf-8"><script>
${readJson}
const ways = { before: async (res) => JSON.parse(await res.text()), now: (res) => readJson(res) };
const tasks = [];
new PerformanceObserver((list) => { for (const e of list.getEntries()) tasks.push([e.startTime, e.duration]); })
  .observe({ type: "longtask" });
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
(async () => {
  const results = [];
  for (let round = 0; round < ${rounds}; round++)
    for (let body = 0; body < ${BODIES.length}; body++)
      for (const way of round % 2 ? ["now", "before"] : ["before", "now"]) {
        await pause(300);
        const from = performance.now();
        const value = await ways[way](await fetch("/body/" + body + "?" + round + way));
        const ms = performance.now() - from;
        await pause(100); // the long-task entry of the last task comes a little later
        const longest = Math.max(0, ...tasks.filter(([start]) => start >= from).map(([, d]) => d));
        results.push({ body, way, ms, longest, items: value.messages.length });
      }
  await fetch("/results", { method: "POST", body: JSON.stringify(results) });
})();
</script>`;

let finished;
const results = new Promise((resolve) => (finished = resolve));
const server = http.createServer((req, res) => {
  const body = /^\/body\/(\d+)/.exec(req.url);
  if (body) {
    res.writeHead(200, { "Content-Type": "application/json; charset=utf-8" });
    res.end(BODIES[Number(body[1])][1]);
  } else if (req.url === "/results") {
    let text = "";
    req.on("data", (d) => (text += d));
    req.on("end", () => {
      res.end();
      finished(JSON.parse(text));
    });
  } else {
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    res.end(script);
  }
});
await new Promise((resolve) => server.listen(port, "127.0.0.1", resolve));

const profile = await mkdtemp(path.join(tmpdir(), "response-read-"));
const args = ["--headless", "--no-sandbox", "--disable-gpu", `--user-data-dir=${profile}`, `http://127.0.0.1:${port}/`];
const browser = cores
  ? spawn("taskset", ["-c", cores, "/usr/bin/chromium", ...args])
  : spawn("/usr/bin/chromium", args);
browser.on("error", (error) => finished(error));
const measured = await results;
const exited = new Promise((resolve) => browser.once("exit", resolve));
browser.kill();
await exited;
server.close();
await rm(profile, { recursive: true, force: true });
if (measured instanceof Error) throw measured;

const ms = (v) => (v < 50 ? "<50" : v.toFixed(0));
console.log(`Reading a page's JSON in Chromium, no DevTools attached; ${rounds} rounds, alternating; median [min-max]`);
for (const [index, [name, text]] of BODIES.entries()) {
  const bytes = Buffer.byteLength(text);
  console.log(` ${name} (${bytes < 1e6 ? `${(bytes / 1e3).toFixed(0)} KB` : `${(bytes / 1e6).toFixed(1)} MB`})`);
  for (const way of ["before", "now"]) {
    const mine = measured.filter((r) => r.body === index && r.way === way);
    const figure = (key, show) => {
      const v = mine.map((r) => r[key]);
      return `${show(median(v))} [${show(Math.min(...v))}-${show(Math.max(...v))}]`;
    };
    const label = way === "before" ? "JSON.parse(text())" : "readJson          ";
    console.log(
      `    ${label} longest task ${figure("longest", ms)} ms, value after ${figure("ms", (v) => v.toFixed(0))} ms`,
    );
  }
}
