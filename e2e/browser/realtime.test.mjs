// The client's realtime and REST clients in Chromium against the stand-in: frames merge as they
// come, and what was written while the socket was down arrives through the refetch at reconnection.
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, test } from "node:test";
import { control, launchBrowser, requests, SERVICE_URL, waitFor, WEB_URL } from "./harness.mjs";

const VEK_DM = 101;
let browser;
let page;
let token;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser.close());
beforeEach(() => control("POST", "reset"));
afterEach(() => page?.close());

async function openFixture(chosenToken) {
  const auth = await control("POST", "sessions", { email: "ada@northwind.example", workspace_id: 1, token: chosenToken });
  token = auth.token;
  page = await browser.newPage();
  const query = new URLSearchParams({ server: SERVICE_URL, token: auth.token, conversation: String(VEK_DM), viewer: JSON.stringify(auth.user.id) });
  await page.goto(`${WEB_URL}/__fixtures/realtime.html?${query}`);
}

async function openTimeline() {
  await openFixture();
  await page.locator("#status", { hasText: "open" }).waitFor();
  await page.getByText("Can you pull together last week's launch numbers?").waitFor();
  await waitFor(async () => subscribed(await control("GET", "cable")), { what: "the subscription" });
  return page;
}

const subscribed = (status) =>
  status.connections.some((c) => !c.silent && c.subscriptions.some((s) => JSON.parse(s).conversation_id === String(VEK_DM)));
const items = () => page.locator("#timeline li").allTextContents();
// This page's own socket upgrades (the token travels in the subprotocol list).
const upgrades = () => requests((r) => r.path === "/cable" && r.protocols?.includes(token));

test("a frame of a connected socket lands in the timeline", async () => {
  await openTimeline();
  const { id } = await control("POST", "messages", { conversation_id: VEK_DM, body: "Live frame" });
  await page.locator(`#timeline li[data-id="${id}"]`, { hasText: "Live frame" }).waitFor();
  await control("PATCH", `messages/${id}`, { body: "Live frame, edited" });
  await page.locator(`#timeline li[data-id="${id}"]`, { hasText: "Live frame, edited" }).waitFor();
  assert.equal(await page.locator("#reconnects").textContent(), "0");
});

test("messages written while the socket was down appear after the reconnection", async () => {
  await openTimeline();
  const texts = ["Written while you were away, one", "Written while you were away, two"];
  await control("POST", "cable/drop", { refuse_ms: 2500 });
  await page.locator("#status", { hasText: "closed" }).waitFor();
  for (const body of texts) await control("POST", "messages", { conversation_id: VEK_DM, body });
  assert.equal((await items()).filter((t) => texts.includes(t)).length, 0, "nothing arrives while the socket is down");

  for (const text of texts) await page.locator("#timeline li", { hasText: text }).waitFor();
  assert.equal(await page.locator("#reconnects").textContent(), "1");
  assert.deepEqual((await items()).slice(-2), texts, "in id order, after the older messages");
  const ids = await page.locator("#timeline li").evaluateAll((list) => list.map((li) => Number(li.dataset.id)));
  assert.deepEqual(ids, [...new Set(ids)].sort((a, b) => a - b), "ascending, no message twice");
  const statuses = (await upgrades()).map((r) => r.status);
  assert.equal(statuses[0], 101);
  assert.ok(statuses.includes(503), "an attempt was refused during the outage");
  assert.equal(statuses.at(-1), 101);
  await waitFor(async () => subscribed(await control("GET", "cable")), { what: "the re-subscription" });
});

test("a silent connection is closed by the watchdog and replaced", async () => {
  await openTimeline();
  await control("POST", "cable/silence", { silent: true });
  await control("POST", "messages", { conversation_id: VEK_DM, body: "Sent into the silence" });
  // The watchdog allows 12 to 15 seconds of silence before it closes the socket.
  await waitFor(async () => (await upgrades()).filter((r) => r.status === 101).length >= 2, {
    timeoutMs: 20_000, intervalMs: 250, what: "a second connection",
  });
  await page.locator("#timeline li", { hasText: "Sent into the silence" }).waitFor();
  assert.equal(await page.locator("#reconnects").textContent(), "1");
});

test("a socket the browser refuses to build counts as a drop and is retried with back-off", async () => {
  const errors = [];
  await openFixture("vek token with blanks");
  page.on("pageerror", (error) => errors.push(error.message));
  const history = async () => JSON.parse((await page.locator("#history").textContent()) || "[]");
  // The first attempt runs inside the constructor, before the page listens; two retries follow.
  const seen = await waitFor(async () => {
    const h = await history();
    return h.filter((e) => e.status === "connecting").length >= 2 && h.length >= 4 && h;
  }, { what: "two retries" });
  assert.deepEqual(seen.slice(0, 4).map((e) => e.status), ["connecting", "closed", "connecting", "closed"]);
  const [firstRetry, secondRetry] = seen.filter((e) => e.status === "connecting").map((e) => e.at);
  const gap = secondRetry - firstRetry;
  assert.ok(gap >= 1000, `the second delay doubles: ${gap} ms`);
  await page.getByText("Can you pull together last week's launch numbers?").waitFor(); // REST still works
  assert.deepEqual(errors, []);
  assert.deepEqual(await upgrades(), []);
});

test("a disconnect frame that forbids reconnecting ends the client for good", async () => {
  await openTimeline();
  await control("POST", "cable/frame", { frame: { type: "disconnect", reason: "unauthorized", reconnect: false } });
  await page.locator("#status", { hasText: "closed" }).waitFor();
  await new Promise((resolve) => setTimeout(resolve, 1500)); // longer than the first two back-off delays
  assert.equal(await page.locator("#status").textContent(), "closed");
  assert.equal((await upgrades()).length, 1, "no new connection");
  assert.deepEqual((await control("GET", "cable")).connections, []);
});
