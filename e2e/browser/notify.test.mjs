// A message that mentions the user while the window is in the background is announced by a desktop
// notification, however long it is: titled with its author and channel, with the first 180 characters of
// its text. The window's script thread stays free meanwhile (benchmarks/notify_bound.mjs measures it).
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, test } from "node:test";
import { control, launchBrowser, openSignedIn, subscribedTo, waitFor, WEB_URL } from "./harness.mjs";
import { firstNotification, inBackground, recordNotifications } from "./notifications.mjs";

const GENERAL = 102;
const VEK_DM = 101;
const BEN = 12;

let browser;
let page;
before(async () => {
  browser = await launchBrowser();
  await browser.context.grantPermissions(["notifications"], { origin: WEB_URL });
});
after(() => browser.close());
beforeEach(async () => {
  await control("POST", "reset");
  page = await browser.newPage();
  await recordNotifications(page);
});
afterEach(() => page.close());

for (const [label, body, text] of [
  ["an ordinary mention", "**Morning** @Ada, the [launch notes](https://x.example/n) are in `notes.md`.", "Morning @Ada, the launch notes are in notes.md."],
  // Each "[" once made the notification's text search to the end of the message: half a minute for one
  // megabyte in Chromium, two minutes for two, past every wait of this test.
  ["a mention of two megabytes", `@Ada ${"[".repeat(2_000_000)}`, `@Ada ${"[".repeat(175)}`],
]) {
  test(`${label} in a channel, while the window is in the background, shows its notification`, async () => {
    await openSignedIn(page);
    await page.getByRole("navigation", { name: "Conversations" }).getByRole("button", { name: "Vek" }).waitFor();
    await subscribedTo(GENERAL);
    await subscribedTo(VEK_DM);
    await inBackground(page);
    await control("POST", "messages", { conversation_id: GENERAL, author_id: BEN, body });
    const shown = await waitFor(() => firstNotification(page), { what: "the notification" });
    assert.deepEqual({ title: shown.title, body: shown.body }, { title: "Ben Ortiz in #general", body: text });
  });
}
