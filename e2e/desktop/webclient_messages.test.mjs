// Message text and cards inside the real host's web view: the hostile corpus renders harmlessly under
// the page's own policy (nothing runs, no request leaves for an image, the view never navigates,
// only http, https and mailto links reach the system browser), and an artifact of an answer card is
// saved to Downloads through the bridge with its toast.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFile, stat } from "node:fs/promises";
import { createServer } from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";

import { hostileCorpus } from "../browser/fixtures/hostileCorpus.mjs";
import { browserLog, env, registerBrowser, startHost, startStandIn, waitFor } from "./harness.mjs";

const run = promisify(execFile);
const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");

// The corpus renderer as one script, built with the web client's own toolchain.
async function buildRenderer() {
  const out = path.join(env.runDir, "corpus");
  await run(path.join(top, "web", "node_modules", ".bin", "vite"), ["build", "--config", path.join(top, "e2e", "browser", "fixtures", "vite.corpus.config.mjs")], {
    cwd: path.join(top, "web"),
    env: { ...process.env, VANTLE_CORPUS_OUT: out },
  });
  return readFile(path.join(out, "corpus.js"), "utf8");
}

describe("messages inside the host", () => {
  let service;
  let host;
  let renderer;
  let tracker;
  const hits = [];
  before(async () => {
    renderer = await buildRenderer();
    service = await startStandIn();
    await registerBrowser();
    tracker = createServer((req, res) => {
      hits.push(req.url);
      res.writeHead(204).end();
    });
    await new Promise((resolve) => tracker.listen(0, "127.0.0.1", resolve));
    host = await startHost();
  });
  after(async () => {
    await host?.quit();
    await service?.stop();
    await new Promise((resolve) => tracker?.close(resolve) ?? resolve());
  });

  async function render(messages, serviceOptions) {
    await host.driver.executeScript("document.getElementById('corpus')?.remove();");
    await host.driver.executeScript(renderer);
    return host.page("done(await window.renderCorpus(args[0], args[1] ?? undefined));", messages, serviceOptions ?? null);
  }

  test("the hostile corpus renders harmlessly", async () => {
    const track = `http://127.0.0.1:${tracker.address().port}`;
    const corpus = hostileCorpus(track);
    const where = await host.driver.executeScript("return location.href");
    const ms = await render(corpus);
    assert.equal(typeof ms, "number", JSON.stringify(ms));
    console.log(`hostile corpus in the host: ${corpus.length} messages rendered and painted in ${Math.round(ms)} ms`);
    const shown = await host.driver.executeScript(`
      const root = document.getElementById("corpus");
      return {
        rows: root.querySelectorAll("article").length,
        tags: root.querySelectorAll("script, img, iframe, object, video, style, link, form").length,
        links: root.querySelectorAll("a").length,
        tableRows: root.querySelectorAll("table tr").length,
        plainTable: [...root.querySelectorAll(".md-plain")].some((p) => p.textContent.includes("| 0 | row 0 |")),
      };`);
    // The table of 5,000 rows shows folded, its first rows drawn as a table.
    assert.deepEqual(
      { ...shown, links: shown.links > 20, tableRows: shown.tableRows > 0 && shown.tableRows < 5000 },
      { rows: corpus.length, tags: 0, links: true, tableRows: true, plainTable: false },
    );
    await host.screenshot("messages-hostile-corpus");

    await host.driver.executeScript("document.querySelectorAll('#corpus a').forEach((a) => a.click());");
    const started = Date.now();
    assert.equal(await host.driver.executeScript("return window.__pwned ?? null"), null);
    assert.ok(Date.now() - started < 2_000, "the page answers at once");
    assert.equal(await host.driver.executeScript("return location.href"), where);
    const loaded = await host.driver.executeScript(
      "return performance.getEntriesByType('resource').map((e) => e.name).filter((n) => n.startsWith(arguments[0]))", track);
    assert.deepEqual(loaded, []);
    // Wait for the opener to hand the first links on (slow on a busy machine), let the rest follow, then
    // read everything that reached the browser.
    const openedLinks = async () => (await readFile(browserLog(), "utf8").catch(() => "")).split("\n").filter(Boolean);
    await waitFor(async () => (await openedLinks()).length > 0, { what: "some safe links reaching the browser" });
    await new Promise((resolve) => setTimeout(resolve, 1_000));
    const opened = await openedLinks();
    for (const url of opened) assert.match(url, /^(https?|mailto):/i, url);
    assert.deepEqual(hits, []);
  });

  test("an artifact is saved to Downloads through the bridge, with its toast", async () => {
    await service.control("POST", "reset");
    const auth = await service.control("POST", "sessions", { email: "ada@northwind.example", workspace_id: 1 });
    const page = await (await fetch(`${service.url}/app-api/v1/conversations/101/messages`, {
      headers: { Authorization: `Bearer ${auth.token}` },
    })).json();
    const answer = page.messages.find((m) => m.kind === "answer");
    await render([answer], { server: service.url, token: auth.token });
    await host.driver.executeScript(
      "document.querySelector('#corpus button.file-tile[aria-label^=\"Download launch-numbers.csv\"]').click();");
    const text = await waitFor(
      () => host.driver.executeScript("return document.querySelector('.toast-ok .toast-text')?.textContent ?? ''"),
      { what: "the saved toast" },
    );
    assert.equal(text, "Saved launch-numbers.csv to Downloads");
    const saved = path.join(process.env.HOME, "Downloads", "launch-numbers.csv");
    assert.equal(await readFile(saved, "utf8"), "day,signups\nMon,120\nTue,134\nWed,141\n");
    assert.ok((await stat(saved)).size > 0);
    await host.screenshot("messages-download-toast");
    assert.equal(
      await host.driver.executeScript("return document.querySelector('.toast-ok .toast-action')?.textContent"),
      "Show in folder",
    );
  });
});
