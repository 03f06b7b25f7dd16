// One message that breaks the Markdown library stays one: in a channel of the real client its row shows
// its text and every other row stays, before it and after it. A failure outside the rows shows the client's
// own screen that offers a reload, never a blank window: screenshots of it, light and dark, wide and
// narrow, in e2e/out/screenshots/.
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, test } from "node:test";
import { control, launchBrowser, openSignedIn, subscribedTo, TOKEN_KEY, WEB_URL } from "./harness.mjs";
import { lookAt } from "./looks.mjs";

const GENERAL = 102;
const BEN = 12;
// Thousands of nested strikethroughs: the Markdown library alone takes seconds over them, then overflows
// the stack or lays out thousands of nested elements.
const BREAKER = `${"~~a ".repeat(2000)}x${" a~~".repeat(2000)}`;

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
    // It shows folded to its start; the reader asks for the rest.
    await row(breaker.id).getByRole("button", { name: "Show more" }).click();
    await row(breaker.id).getByRole("button", { name: "Show less" }).waitFor();
    await drawn.waitFor();
    // The rows around it are parsed in turn, and may be drawn after it.
    await row(first.id).locator(".md", { hasText: "Before the long one." }).waitFor();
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
  const channel = (id) => ({ id, kind: "channel", name: null, member: true, unread_count: 0, last_message_id: null, last_read_message_id: null });
  for (const [theme, width] of [["light", 1280], ["dark", 1280], ["light", 390]]) {
    await page.setViewportSize({ width, height: 800 });
    // The client's own page and root: the next list of conversations names no channel, which the sidebar
    // cannot sort.
    const auth = await control("POST", "sessions", { email: "ada@northwind.example", workspace_id: 1 });
    // Signed out first: a page still signed in from the round before would ask for the list itself, and on a
    // slow machine it may take the broken answer meant for the reload.
    if (page.url().startsWith(WEB_URL)) await page.evaluate(() => sessionStorage.clear());
    await page.goto(`${WEB_URL}/?theme=${theme}`);
    await page.evaluate(([key, token]) => sessionStorage.setItem(key, token), [TOKEN_KEY, auth.token]);
    // Every list is the broken one until the screen shows, whichever of the page's requests asks first.
    await control("POST", "failures", { status: 200, method: "GET", path: "/app-api/v1/conversations", count: 1000, body: [channel(901), channel(902), channel(903)] });
    await page.reload();
    const screen = page.getByRole("alert");
    await screen.getByRole("heading", { name: "Something went wrong" }).waitFor();
    await control("DELETE", "failures");
    await lookAt(page, `fault-screen-${theme}-${width}`);
    assert.ok(logged.some((text) => text.includes("localeCompare")), logged.join("\n"));

    // The reload draws the window afresh, from the service's own list: the screen is gone.
    await screen.getByRole("button", { name: "Reload" }).click();
    await page.getByRole("navigation", { name: "Conversations" }).getByRole("button", { name: "general" }).waitFor();
    assert.equal(await page.getByRole("alert").count(), 0);
  }
});
