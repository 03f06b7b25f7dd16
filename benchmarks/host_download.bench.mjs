// save_download of a 100 MB body from the page in the real host, beside the same web view's own POST of
// the same body to a loopback HTTP server that discards it (what the web view costs to hand the bytes
// over). Prints figures; asserts nothing. Run through benchmarks/host_benchmarks.sh.
import http from "node:http";
import { rm } from "node:fs/promises";
import { test } from "node:test";

import { builtServiceUrl, startHost } from "../e2e/desktop/harness.mjs";

const SIZE = 100 * 1024 * 1024;
const ROUNDS = 5;

// On the built service address, which the page's content security policy lets it reach.
async function startDiscardServer() {
  const url = new URL(await builtServiceUrl());
  const server = http.createServer((request, response) => {
    const cors = {
      "access-control-allow-origin": "app://localhost",
      "access-control-allow-methods": "POST",
      "access-control-allow-headers": "*",
    };
    request.on("data", () => {});
    request.on("end", () => {
      response.writeHead(request.method === "OPTIONS" ? 204 : 200, cors);
      response.end();
    });
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(Number(url.port), "127.0.0.1", resolve);
  });
  return { url: `${url.origin}/discard`, close: () => new Promise((resolve) => server.close(resolve)) };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

test("save_download of 100 MB", { timeout: 600000 }, async () => {
  const discard = await startDiscardServer();
  const host = await startHost();
  try {
    const ready = await host.page(
      `const bytes = new Uint8Array(args[0]);
       for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;
       window.__benchBytes = bytes;
       done(true);`,
      SIZE,
    );
    if (ready !== true) throw new Error(`the page could not make the body: ${JSON.stringify(ready)}`);
    const saveOnce = () =>
      host.page(
        `const start = performance.now();
         const saved = await window.__VANTLE_HOST__.invoke("save_download", window.__benchBytes,
                                                          { headers: { "x-filename": "bench.bin" } });
         done({ ms: performance.now() - start, path: saved.path });`,
      );
    const postOnce = () =>
      host.page(
        `const start = performance.now();
         const response = await fetch(args[0], { method: "POST", body: window.__benchBytes,
                                                  headers: { "Content-Type": "application/octet-stream" } });
         await response.text();
         done({ ms: performance.now() - start });`,
        discard.url,
      );
    const saves = [];
    const posts = [];
    for (let round = -1; round < ROUNDS; round++) {  // round -1 warms both up
      const saved = await saveOnce();
      if (saved.pageError) throw new Error(saved.pageError);
      await rm(saved.path, { force: true });
      const posted = await postOnce();
      if (posted.pageError) throw new Error(posted.pageError);
      if (round >= 0) {
        saves.push(saved.ms);
        posts.push(posted.ms);
      }
    }
    const ms = (values) => `median ${median(values).toFixed(0)} ms (${values.map((v) => v.toFixed(0)).join(", ")})`;
    console.log(`save_download of ${SIZE / 1024 / 1024} MB, ${ROUNDS} rounds`);
    console.log(`  save_download:               ${ms(saves)}`);
    console.log(`  the web view's POST (discard): ${ms(posts)}`);
    console.log(`  save_download / POST: ${(median(saves) / median(posts)).toFixed(2)} (target at most 1.20)`);
  } finally {
    await host.quit();
    await discard.close();
  }
});
