// Every kind of message from the demo conversation through MessageBody, and every card acting against
// the stand-in in Chromium: Stop, decisions and their updates, the connection link, a failure tried
// again, an artifact download. Screenshots of every card, light and dark, go to e2e/out/screenshots/.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { after, before, beforeEach, test } from "node:test";
import { control, launchBrowser, requests, SERVICE_URL, waitFor, WEB_URL } from "./harness.mjs";
import { checkAccessible, lookAt, SHOTS } from "./looks.mjs";

const VEK_DM = 101;
const API = "/app-api/v1/";

let browser;
let page;
let auth;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser.close());
beforeEach(async () => {
  await control("POST", "reset");
  auth = await control("POST", "sessions", { email: "ada@northwind.example", workspace_id: 1 });
});

async function open({ theme = "light", width = 1280, height = 800 } = {}) {
  page?.isClosed() === false && (await page.close());
  page = await browser.newPage();
  await page.setViewportSize({ width, height });
  const query = new URLSearchParams({ server: SERVICE_URL, token: auth.token, conversation: String(VEK_DM), theme });
  await page.goto(`${WEB_URL}/__fixtures/messages.html?${query}`);
  await page.locator("main[data-ready]").waitFor();
  // The realtime subscription is live once the stand-in lists it.
  await waitFor(async () => (await control("GET", "cable")).connections.some((c) => c.subscriptions.length > 0), {
    what: "the subscription",
  });
  return page;
}

const row = (kind) => page.locator(`article[data-kind="${kind}"]`).first();
const body = (locator) => locator.locator(".msg-main > *").first();
const api = (method, path, json) =>
  fetch(`${SERVICE_URL}${API}${path}`, {
    method,
    headers: { Authorization: `Bearer ${auth.token}`, ...(json ? { "Content-Type": "application/json" } : {}) },
    body: json ? JSON.stringify(json) : undefined,
  });
const vekMessage = async (kind, payload, extra = {}) =>
  control("POST", "messages", { conversation_id: VEK_DM, kind, payload, body: "A message.", ...extra });

test("every kind of the demo conversation renders its card, and odd messages show their body", async () => {
  await vekMessage("poll", { question: "Lunch?" }, { body: "A kind from a *newer* service." });
  await vekMessage("approval", null, { body: "An approval without payload." });
  const deleted = await vekMessage("answer", { receipt: "" }, { body: "Gone." });
  await control("PATCH", `messages/${deleted.id}`, { deleted_at: new Date().toISOString() });
  await open();
  const expected = {
    text: "div.md",
    working: "div.working.working-done.state-finished",
    answer: "div.answer",
    private_answer: "div.answer",
    approval: "section.card.approval.is-pending",
    connection: "section.card.connection",
    delegation: "section.card.delegation",
    memory_receipt: "div.memory.card.memory-ask",
    memory_list: "div.card.memory-list",
    skill_receipt: "div.quiet-line",
    standing_instructions: "div.quiet-line",
    scope_refusal: "div.card.refusal",
    automation_offer: "div.offer",
    notice: "div.notice.notice-warning",
    page: "div.page-card",
    meeting_action_items: "section.card.meeting-items",
  };
  for (const [kind, shape] of Object.entries(expected)) {
    const element = body(row(kind));
    const actual = await element.evaluate((e) => [e.tagName.toLowerCase(), ...e.classList].join("."));
    assert.equal(actual, shape, kind);
  }
  assert.equal(await page.locator('article[data-kind="poll"] .md strong').textContent(), "newer");
  // A body may be drawn a moment after its row.
  const withoutPayload = page.locator('article[data-kind="approval"]').nth(1).locator(".msg-main");
  await withoutPayload.locator(".md", { hasText: "An approval without payload." }).waitFor();
  assert.equal(await withoutPayload.textContent(), "An approval without payload.");
  assert.equal(await page.locator(`article[data-id="${deleted.id}"] .msg-deleted`).textContent(), "This message was deleted.");
  assert.equal(await row("answer").getByRole("button", { name: "Download launch-numbers.csv, CSV, 36 B" }).count(), 1);
});

test("Stop ends a working card, and the run posts no answer", async () => {
  await control("POST", "assistant", { delay_ms: 20, step_ms: 60_000 });
  await open();
  const form = new FormData();
  form.append("body", "How did the launch go?");
  await fetch(`${SERVICE_URL}${API}conversations/${VEK_DM}/messages`, {
    method: "POST", headers: { Authorization: `Bearer ${auth.token}` }, body: form,
  });
  const live = page.locator("article[data-kind=working] .working:not(.working-done)");
  await live.getByText("Working on it").waitFor();
  await live.getByRole("button", { name: "Stop" }).click();
  const stopped = page.locator("article[data-kind=working]").last();
  await stopped.locator(".working-state", { hasText: "Stopped" }).waitFor();
  const [stop] = await requests((r) => /\/runs\/run-live-\d+\/stop$/.test(r.path));
  assert.equal(stop.status, 204);
  await new Promise((r) => setTimeout(r, 300));
  const page1 = await (await api("GET", `conversations/${VEK_DM}/messages`)).json();
  assert.equal(page1.messages.filter((m) => m.run_id === stop.path.split("/").at(-2) && m.kind === "answer").length, 0);
});

test("an approval shows its decision at once and keeps it after the service's update", async () => {
  await open();
  const card = row("approval");
  // With the socket silent the decision can only come from the card's own patch.
  await control("POST", "cable/silence", { silent: true });
  await card.getByRole("button", { name: "Approve" }).click();
  await card.getByText("Approved by Ada Park").waitFor();
  await control("POST", "cable/silence", { silent: false });
  const [message] = (await (await api("GET", `conversations/${VEK_DM}/messages`)).json()).messages.filter((m) => m.kind === "approval");
  await control("PATCH", `messages/${message.id}`, { payload: { ...message.payload, provenance: "Asked by Ada Park in #launch" } });
  await card.getByText("Asked by Ada Park in #launch").waitFor();
  assert.equal(await card.locator(".card-status").textContent(), "Approved by Ada Park");
  assert.equal((await requests((r) => r.path === `${API}approvals/pa-1/decision`)).length, 1);
});

// Where the label's text starts inside its button.
const labelLeft = (button) =>
  button.evaluate((el) => {
    const range = document.createRange();
    range.selectNodeContents(el);
    return [...range.getClientRects()].find((r) => r.width > 0).left;
  });

test("in a narrow window a stretched button that turns busy keeps its label and its neighbours in place", async () => {
  await open({ width: 420 });
  const card = row("approval");
  const always = card.getByRole("button", { name: "Always allow" });
  const deny = card.getByRole("button", { name: "Deny" });
  const before = [await labelLeft(always), await labelLeft(deny)];
  await control("POST", "delays", { delay_ms: 1500, method: "POST", path: `${API}approvals/pa-1/decision`, count: 1 });
  await deny.click();
  await card.locator(".btn.is-busy").waitFor();
  const busy = [await labelLeft(always), await labelLeft(deny)];
  assert.ok(busy.every((left, i) => Math.abs(left - before[i]) < 0.5), `labels moved: ${before} then ${busy}`);
  await card.getByText("Denied by Ada Park").waitFor();
});

test("always allow shows its warning first, then decides once", async () => {
  await open();
  const card = row("approval");
  await card.getByRole("button", { name: "Always allow" }).click();
  await card.getByRole("note").getByText("without asking again").waitFor();
  assert.equal((await requests((r) => r.path.endsWith("/decision"))).length, 0);
  await lookAt(page, "cards-approval-warning", { element: card });
  await card.getByRole("note").getByRole("button", { name: "Always allow" }).click();
  await card.getByText("Always allowed by Ada Park").waitFor();
  const decisions = await requests((r) => r.path === `${API}approvals/pa-1/decision`);
  assert.deepEqual(decisions.map((r) => r.body), [{ decision: "approve_always" }]);
  // The service's own frame for the decision keeps the card as it is.
  await page.waitForTimeout(200);
  assert.equal(await card.locator(".card-status").textContent(), "Always allowed by Ada Park");
});

test("a connection card opens the system browser through the bridge, then turns connected", async () => {
  await open();
  const card = row("connection");
  const [popup] = await Promise.all([
    page.context().waitForEvent("page"),
    card.getByRole("button", { name: "Connect GitHub" }).click(),
  ]);
  assert.equal(popup.url(), `${SERVICE_URL}/demo/connect/github`);
  await popup.close();
  assert.ok((await requests((r) => r.path === `${API}connections` && r.method === "GET")).length >= 2);
  const [message] = (await (await api("GET", `conversations/${VEK_DM}/messages`)).json()).messages.filter((m) => m.kind === "connection");
  await control("PATCH", `messages/${message.id}`, { payload: { ...message.payload, status: "connected" } });
  await card.getByText("GitHub connected").waitFor();
});

test("a failed action shows its error and can be tried again", async () => {
  await control("POST", "failures", {
    status: 503, method: "POST", path: `${API}delegations/gr-1/decision`, body: { error: "busy", message: "Vek is busy. Try again in a moment." },
  });
  // Held until the busy card has been seen: a fixed delay can end before a slow machine looks.
  await control("POST", "holds", { method: "POST", path: `${API}delegations/gr-1/decision`, count: 1 });
  await open();
  const card = row("delegation");
  await card.getByRole("button", { name: "Allow" }).click();
  assert.equal(await card.getByRole("button", { name: "Deny" }).isDisabled(), true);
  await waitFor(async () => (await control("GET", "holds")).waiting.length === 1, { what: "the held decision" });
  await control("POST", "holds/release");
  await card.getByRole("alert").getByText("Vek is busy. Try again in a moment.").waitFor();
  await lookAt(page, "cards-delegation-error", { element: card });
  await card.getByRole("button", { name: "Allow" }).click();
  await card.getByText("Allowed by Ada Park").waitFor();
  assert.equal(await card.getByRole("alert").count(), 0);
});

test("an artifact downloads through the download flow; a failed one shows its toast", async () => {
  await open();
  const tile = row("answer").getByRole("button", { name: /launch-numbers\.csv/ });
  const [download] = await Promise.all([page.waitForEvent("download"), tile.click()]);
  assert.equal(download.suggestedFilename(), "launch-numbers.csv");
  assert.equal(await readFile(await download.path(), "utf8"), "day,signups\nMon,120\nTue,134\nWed,141\n");
  const [fetched] = await requests((r) => r.path === `${API}artifacts/art-1`);
  assert.match(fetched.authorization, /^Bearer /);
  await control("POST", "failures", { status: 404, method: "GET", path: `${API}artifacts/art-1` });
  await tile.click();
  await page.getByRole("alert").getByText("Could not save launch-numbers.csv. Try again.").waitFor();
});

test("screenshots of every card, light and dark, wide and narrow", async () => {
  await control("POST", "assistant", { delay_ms: 20, step_ms: 60_000 });
  const variants = [
    ["working", { state: "working", stoppable: true, lines: Array.from({ length: 9 }, (_, i) => ({ kind: i % 3 ? "plain" : "reasoning", text: `Step **${i + 1}** of the run` })) }, { run_id: "run-shot" }],
    ["approval", { pending_action_id: "pa-9", status: "denied", decided_by: "Ben Ortiz", headline: "Delete the **staging** database" }],
    ["memory_receipt", { memory_id: "mem-9", superseded: true, previous_content: "Stand-ups at 9:00." }, { body: "Noted: stand-ups move to **10:00**." }],
    ["notice", null, { body: "Vek's reply was cut short: the answer was too long." }],
    ["delegation", { grant_id: "gr-9", status: "denied", toolkit: "Linear", decided_by: "Ada Park" }, { body: "May I act for you in Linear?" }],
  ];
  for (const [kind, payload, extra] of variants) await vekMessage(kind, payload, extra);
  for (const theme of ["light", "dark"]) {
    for (const [width, label] of [[1280, "wide"], [420, "narrow"]]) {
      await open({ theme, width, height: 900 });
      for (const article of await page.locator("article[data-kind]").all()) {
        const kind = await article.getAttribute("data-kind");
        const id = await article.getAttribute("data-id");
        await article.screenshot({ path: new URL(`cards-${theme}-${label}-${kind}-${id}.png`, SHOTS).pathname });
      }
      // The states a press opens: the folded steps and the rerun box.
      await row("working").getByRole("button", { name: /Finished/ }).click();
      await row("answer").getByRole("button", { name: "Not right? Rerun free" }).click();
      await row("answer").getByLabel("What was wrong?").fill("The totals leave out Sunday.");
      for (const kind of ["working", "answer"]) {
        await row(kind).screenshot({ path: new URL(`cards-${theme}-${label}-open-${kind}.png`, SHOTS).pathname });
      }
      await checkAccessible(page, `cards-${theme}-${label}`);
    }
  }
  await page.close();
});
