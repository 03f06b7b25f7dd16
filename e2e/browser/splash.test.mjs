// The splash before any script: the page's style sheet draws the splash's picture in the empty root, in
// the place and with the very file of the splash that the app root renders over it.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { after, before, test } from "node:test";
import { launchBrowser, WEB_URL } from "./harness.mjs";

const SHOTS = new URL("../out/screenshots/", import.meta.url);

let browser;
before(async () => {
  browser = await launchBrowser();
  await mkdir(SHOTS, { recursive: true });
});
after(() => browser.close());

// The picture drawn in the empty root: its file, size and centre.
const drawnPicture = (page) =>
  page.evaluate(() => {
    const root = document.getElementById("root");
    const style = getComputedStyle(root, "::before");
    const box = root.getBoundingClientRect();
    return {
      empty: root.childNodes.length === 0,
      file: style.backgroundImage.match(/url\("?(.*?)"?\)/)?.[1] ?? null,
      width: style.width,
      height: style.height,
      radius: style.borderRadius,
      centre: [box.left + box.width / 2, box.top + box.height / 2],
    };
  });

test("with the script not run yet, the empty root shows the splash's picture at the centre", async () => {
  const page = await browser.newPage();
  await page.route(/\/assets\/index-[\w-]+\.js$/, (route) => route.abort());
  await page.goto(WEB_URL);
  const drawn = await drawnPicture(page);
  assert.equal(drawn.empty, true);
  assert.match(drawn.file ?? "", /\/assets\/vek-avatar-[\w-]+\.png$/);
  assert.deepEqual([drawn.width, drawn.height, drawn.radius], ["56px", "56px", "14px"]);
  assert.deepEqual(drawn.centre, [640, 400]);
  // The page asks for the picture before any style or script needs it.
  const preload = await page.locator('link[rel="preload"][as="image"]').getAttribute("href");
  assert.equal(new URL(preload, WEB_URL).href, drawn.file);
  await page.screenshot({ path: new URL("splash-before-script.png", SHOTS).pathname });
  await page.close();
});

test("the app root's splash takes its place with the same file, size and centre", async () => {
  const page = await browser.newPage();
  // The splash lives for a moment only in a plain browser: note it as it is inserted.
  await page.addInitScript(() => {
    new MutationObserver((_, observer) => {
      const img = document.querySelector(".splash img");
      if (!img) return;
      const box = img.getBoundingClientRect();
      window.__splash = { file: img.src, size: [box.width, box.height], centre: [box.left + box.width / 2, box.top + box.height / 2] };
      observer.disconnect();
    }).observe(document, { childList: true, subtree: true });
  });
  await page.goto(WEB_URL);
  await page.getByRole("heading", { name: "Sign in to Vantle" }).waitFor();
  const splash = await page.evaluate(() => window.__splash);
  const blocked = await browser.newPage();
  await blocked.route(/\/assets\/index-[\w-]+\.js$/, (route) => route.abort());
  await blocked.goto(WEB_URL);
  const drawn = await drawnPicture(blocked);
  assert.equal(splash.file, drawn.file);
  assert.deepEqual(splash.size, [56, 56]);
  assert.deepEqual(splash.centre, drawn.centre);
  await blocked.close();
  await page.close();
});
