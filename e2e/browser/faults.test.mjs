// One message that breaks the Markdown library stays one: in a channel of the real client its row shows
// its text and every other row stays, before it and after it. A failure outside the rows shows a screen
// that offers a reload, never a blank window: screenshots of it, light and dark, wide and narrow, in
// e2e/out/screenshots/.
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, test } from "node:test";
import { control, launchBrowser, openSignedIn, subscribedTo, WEB_URL } from "./harness.mjs";
import { lookAt } from "./looks.mjs";

const GENERAL = 102;
const BEN = 12;
// Thousands of nested strikethroughs: the Markdown library alone takes seconds over them, then overflows
// the stack or lays out thousands of nested elements.
const BREAKER = `${"~~a ".repeat(2000)}x${" a~~".repeat(2000)}`;
// A quote nested 20,000 deep on one line: the library alone overflows the stack at once.
const OVERFLOW = `${">".repeat(20_000)} deep`;

let browser;
let page;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser.close());
beforeEach(async () => {
  await control("POST", "reset");
  page = await browser.newPage();
});
afterEach(() => page.close());

const row = (id) => page.locator(`article.msg[data-id="${id}"]`);
const post = (body) => control("POST", "messages", { conversation_id: GENERAL, author_id: BEN, body });

test("a channel keeps its rows around a message that breaks the Markdown library, and shows the next", async () => {
  await openSignedIn(page);
  await page.getByRole("navigation", { name: "Conversations" }).getByRole("button", { name: "general" }).click();
  await page.getByRole("region", { name: "#general" }).waitFor();
  await subscribedTo(GENERAL);
  const seeded = page.locator("article.msg", { hasText: "Morning all." });
  await seeded.waitFor();
  const first = await post("Before the long one.");
  await row(first.id).waitFor();

  const breaker = await post(BREAKER);
  const next = await post("And *after* it.");
  await row(next.id).locator("strong", { hasText: "after" }).waitFor();
  // It is parsed off the script thread, then shows as plain text or with its marks at most 16 deep.
  const drawn = row(breaker.id).locator(".md:not([aria-busy])");
  const letters = (text) => text.replace(/[~\s]/g, "");
  const shown = async () => {
    await drawn.waitFor();
    return {
      seeded: await seeded.count(),
      first: await row(first.id).locator(".md").textContent(),
      breaker: letters(await drawn.textContent()),
      deepest: await drawn.evaluate((body) => {
        let depth = 0;
        for (let e = body.querySelector("del:not(:has(del))"); e && e !== body; e = e.parentElement) depth += e.matches("del");
        return depth <= 16;
      }),
    };
  };
  const expected = { seeded: 1, first: "Before the long one.", breaker: letters(BREAKER), deepest: true };
  assert.deepEqual(await shown(), expected);

  // Opened afresh, the history that holds it shows the same.
  await page.reload();
  await row(next.id).locator("strong", { hasText: "after" }).waitFor();
  assert.deepEqual(await shown(), expected);
});

test("a failure outside the rows shows a screen that offers a reload, never a blank window", async () => {
  const logged = [];
  page.on("console", (m) => m.type() === "error" && logged.push(m.text()));
  for (const [theme, width] of [["light", 1280], ["dark", 1280], ["light", 390]]) {
    await page.setViewportSize({ width, height: 800 });
    await page.goto(`${WEB_URL}/__fixtures/fault.html?theme=${theme}`);
    await page.evaluate((text) => sessionStorage.setItem("fault-text", text), OVERFLOW);
    await page.reload();
    const screen = page.getByRole("alert");
    await screen.getByRole("heading", { name: "Something went wrong" }).waitFor();
    await lookAt(page, `fault-screen-${theme}-${width}`);
    assert.ok(logged.some((text) => text.includes("Maximum call stack size exceeded")), logged.join("\n"));

    // The reload draws the page afresh (its text was read once): the screen is gone.
    await screen.getByRole("button", { name: "Reload" }).click();
    await page.waitForFunction(() => document.querySelector("main.fixture-drawn") !== null);
    assert.equal(await page.getByRole("alert").count(), 0);
  }
});
