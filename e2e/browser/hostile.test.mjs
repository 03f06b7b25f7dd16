// Hostile message text rendered through MessageBody in Chromium: nothing runs, no image or other
// request leaves the page, the page never navigates, links go out only through the bridge with safe
// schemes, and the page stays responsive.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, test } from "node:test";
import { hostileCorpus } from "./fixtures/hostileCorpus.mjs";
import { launchBrowser, WEB_URL } from "./harness.mjs";

let browser;
let tracker;
const hits = [];
before(async () => {
  browser = await launchBrowser();
  tracker = createServer((req, res) => {
    hits.push(req.url);
    res.writeHead(204).end();
  });
  await new Promise((resolve) => tracker.listen(0, "127.0.0.1", resolve));
});
after(async () => {
  await browser.close();
  await new Promise((resolve) => tracker.close(resolve));
});

test("the hostile corpus renders harmlessly", async () => {
  const track = `http://127.0.0.1:${tracker.address().port}`;
  const corpus = hostileCorpus(track);
  const page = await browser.newPage();
  const requests = [];
  const navigations = [];
  const dialogs = [];
  const popups = [];
  page.on("request", (r) => requests.push({ url: r.url(), type: r.resourceType() }));
  page.on("framenavigated", (f) => navigations.push(f.url()));
  page.on("dialog", (d) => {
    dialogs.push(d.message());
    void d.dismiss();
  });
  page.context().on("page", (p) => popups.push(p.url()));
  await page.goto(`${WEB_URL}/__fixtures/corpus.html`);
  await page.waitForFunction(() => typeof window.renderCorpus === "function");
  const before = requests.length;
  // The bridge's browser form opens links with window.open: record them instead.
  await page.evaluate(() => {
    window.__opened = [];
    window.open = (url) => void window.__opened.push(String(url));
  });
  const ms = await page.evaluate((messages) => window.renderCorpus(messages), corpus);
  console.log(`hostile corpus: ${corpus.length} messages rendered and painted in ${Math.round(ms)} ms`);
  assert.ok(ms < 20_000, `rendering took ${ms} ms`);

  const rows = await page.locator("#corpus article").count();
  assert.equal(rows, corpus.length);
  const shown = await page.evaluate(() => ({
    alts: [...document.querySelectorAll(".md-img-alt")].map((e) => e.textContent),
    tags: document.querySelectorAll("#corpus :is(script, img, iframe, object, video, style, link, svg:not([aria-hidden]), form)").length,
    rows: document.querySelectorAll("#corpus table tr").length,
    plainTable: [...document.querySelectorAll("#corpus .md-plain")].some((p) => p.textContent.includes("| 0 | row 0 |")),
    megabyte: document.querySelector('#corpus [data-id="10008"] .md-plain')?.textContent.startsWith("Lorem *ipsum*"),
    folded: document.querySelectorAll("#corpus .md.is-folded").length,
  }));
  assert.equal(shown.tags, 0);
  assert.ok(shown.alts.includes("[image: pixel]") && shown.alts.includes("[image: untitled]"), shown.alts.join());
  // A table of 5,000 rows shows folded, its first rows drawn as a table; 1 MB, too long to parse, folded
  // as its text.
  assert.ok(shown.rows > 0 && shown.rows < 5000, `${shown.rows} rows drawn`);
  assert.ok(!shown.plainTable);
  assert.ok(shown.megabyte);
  assert.ok(shown.folded >= 2);

  // Every link is pressed; only http, https and mailto targets may reach the browser.
  const links = await page.locator("#corpus a").count();
  await page.evaluate(() => document.querySelectorAll("#corpus a").forEach((a) => a.click()));
  const opened = await page.evaluate(() => window.__opened);
  assert.ok(links > 20);
  assert.ok(opened.length > 0);
  // A tracking address written out as text is a link like any other: it opens only when pressed.
  for (const url of opened) assert.match(url, /^(https?|mailto):/i, url);

  // The page still answers at once and nothing it was given ran.
  const start = Date.now();
  assert.equal(await page.evaluate(() => window.__pwned ?? null), null);
  assert.ok(Date.now() - start < 2_000);
  await page.locator("#corpus").evaluate((e) => e.scrollTo(0, e.scrollHeight));
  assert.deepEqual(navigations, [`${WEB_URL}/__fixtures/corpus.html`]);
  assert.deepEqual(dialogs, []);
  assert.deepEqual(popups, []);
  // The page's own typefaces load once text shows, and its own Markdown worker once text is parsed;
  // nothing else may be asked for.
  const own = (r) => r.url.startsWith(`${WEB_URL}/__fixtures/assets/`);
  const asked = requests
    .slice(before)
    .filter((r) => !(own(r) && (r.type === "font" || /\/markdown\.worker-[\w-]+\.js$/.test(r.url))));
  assert.deepEqual(asked, []);
  assert.deepEqual(hits, []);
  await page.close();
});
