// The workspace pages in Chromium against the stand-in, reached from the sidebar: deciding approvals,
// connecting and disconnecting an app, invites and members, a schedule's action, pages and activity;
// and screenshots of every page in both themes, wide and narrow, in e2e/out/screenshots/.
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, test } from "node:test";
import {
  control,
  launchBrowser,
  openSignedIn,
  requests,
  scrollUpTo,
  SERVICE_URL,
  subscribedTo,
  waitFor,
} from "./harness.mjs";
import { noteLiveRegions, regionOf } from "./liveRegions.mjs";
import { lookAt } from "./looks.mjs";

const VEK_DM = 101;
const GENERAL = 102;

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

const sidebar = () => page.getByRole("navigation", { name: "Conversations" });
const pane = (title) => page.getByRole("region", { name: title });
const row = (title, text) => pane(title).locator(".row", { hasText: text });
const waitingCount = () => sidebar().locator(".nav-approvals .unread-dot");
const sent = (method, path) => requests((r) => r.method === method && r.path === `/app-api/v1/${path}`);

async function openPage(label, title) {
  await sidebar().getByRole("button", { name: label }).first().click();
  await pane(title).waitFor();
}

async function openShell(options) {
  const auth = await openSignedIn(page, options);
  await sidebar().waitFor();
  return auth;
}


/** The message as the service now holds it: what the conversation's card shows. */
async function messageOf(conversationId, matches, token) {
  const res = await fetch(`${SERVICE_URL}/app-api/v1/conversations/${conversationId}/messages`, {
    headers: { Authorization: `Bearer ${token}` },
  });
  return (await res.json()).messages.find(matches);
}

test("deciding on the Approvals page updates the sidebar count and the conversation's card", async () => {
  const { token } = await openShell();
  await waitFor(async () => (await waitingCount().textContent()) === "1", { what: "one waiting" });
  await subscribedTo(GENERAL);
  const asked = await control("POST", "approvals", {
    conversation_id: GENERAL,
    thread_root_id: null,
    headline: "Post the **launch recap** to #general",
    recipients: "#general",
  });
  await waitFor(async () => (await waitingCount().textContent()) === "2", { what: "two waiting" });
  await openPage(/Needs your go-ahead/, "Needs your go-ahead");
  const title = "Needs your go-ahead";
  await row(title, "Post the launch recap").waitFor();
  assert.deepEqual(await pane(title).locator(".row-where").allTextContents(), ["Your DM with Vek", "#general"]);

  await row(title, "Post the launch recap").getByRole("button", { name: "Deny" }).click();
  await row(title, "Post the launch recap").waitFor({ state: "detached" });
  assert.equal(await waitingCount().textContent(), "1");
  assert.equal(await waitingCount().getAttribute("aria-label"), "1 waiting");
  assert.equal((await messageOf(GENERAL, (m) => m.id === asked.message.id, token)).payload.status, "denied");

  await row(title, "Send Launch recap by e-mail").getByRole("button", { name: "Approve" }).click();
  await pane(title).getByText("Nothing is waiting on you.").waitFor();
  assert.equal(await waitingCount().count(), 0);
  const dmCard = await messageOf(VEK_DM, (m) => m.kind === "approval", token);
  assert.deepEqual([dmCard.payload.status, dmCard.payload.decided_by], ["approved", "Ada Park"]);
  assert.deepEqual(
    (await sent("POST", "approvals/pa-1/decision")).map((r) => r.body),
    [{ decision: "approve" }],
  );
});

test("a decision on the Approvals page shows on its card in the conversation at once, without the service's update", async () => {
  await openShell();
  const dm = pane("Conversation with Vek");
  const card = dm.getByRole("region", { name: "Approval request" }).filter({ hasText: "Launch recap" });
  // The card is some rows up: the list draws only the rows near the view.
  await (await scrollUpTo(dm, card.getByRole("button", { name: "Approve" }))).waitFor();
  await subscribedTo(VEK_DM);
  // No socket, and none for a minute: only the client's own patch can change the card.
  await control("POST", "cable/drop", { refuse_ms: 60_000 });
  await openPage(/Needs your go-ahead/, "Needs your go-ahead");
  await row("Needs your go-ahead", "Send Launch recap").getByRole("button", { name: "Approve" }).click();
  await pane("Needs your go-ahead").getByText("Nothing is waiting on you.").waitFor();

  await sidebar().locator(".nav-vek").click();
  await dm.getByRole("log").locator("article.msg").first().waitFor();
  await (await scrollUpTo(dm, card)).locator(".card-status", { hasText: "Approved by Ada Park" }).waitFor();
  assert.equal(await card.getByRole("button").count(), 0);
  assert.equal((await requests((r) => r.path === "/cable" && r.status === 101)).length, 1, "no socket since the drop");
});

test("a decision that fails shows the service's sentence and the list is refetched", async () => {
  await openShell();
  await openPage(/Needs your go-ahead/, "Needs your go-ahead");
  await control("POST", "failures", {
    method: "POST",
    path: "/app-api/v1/approvals/pa-1/decision",
    status: 409,
    body: { error: "already_decided", message: "That was already decided." },
  });
  await control("DELETE", "requests");
  await row("Needs your go-ahead", "Send Launch recap").getByRole("button", { name: "Approve" }).click();
  await pane("Needs your go-ahead").getByRole("alert").filter({ hasText: "That was already decided." }).waitFor();
  assert.equal((await sent("GET", "approvals")).length, 1);
});

test("an app connects in the browser, shows as connected, and disconnects in two steps", async () => {
  await openShell();
  await openPage("Connections", "Connections");
  const title = "Connections";
  assert.deepEqual(await pane(title).locator(".section-title").allTextContents(), ["Connected 1", "Popular"]);
  const popup = page.context().waitForEvent("page");
  await row(title, "GitHub")
    .getByRole("button", { name: /Connect/ })
    .click();
  // The hand-over: the service's page opened in a browser tab of its own.
  const browserTab = await popup;
  await browserTab.waitForLoadState();
  assert.equal(new URL(browserTab.url()).pathname, "/demo/connect/github");
  await browserTab.close();
  await pane(title).locator(".section-title", { hasText: "Connected 2" }).waitFor();
  assert.match(await row(title, "GitHub").locator(".row-sub").textContent(), /^Connected /);

  await row(title, "GitHub").getByRole("button", { name: "Disconnect" }).click();
  await row(title, "GitHub").getByRole("button", { name: "Cancel" }).click();
  assert.deepEqual(await sent("DELETE", "connections/cn-2"), []);
  await row(title, "GitHub").getByRole("button", { name: "Disconnect" }).click();
  await row(title, "GitHub").locator(".row-confirm").getByRole("button", { name: "Disconnect" }).click();
  await pane(title).locator(".section-title", { hasText: "Connected 1" }).waitFor();
  assert.equal(await row(title, "GitHub").locator(".row-sub").textContent(), "Issues, pull requests and code search.");
  assert.equal((await sent("DELETE", "connections/cn-2")).length, 1);
});

test("invites are sent and revoked, and a member is removed in two steps", async () => {
  await openShell();
  await openPage("Team", "Team");
  const title = "Team";
  const field = pane(title).getByLabel("Invite people by email");
  await field.pressSequentially("Nia@Example.com ");
  await field.pressSequentially("x@bounce.example");
  await noteLiveRegions(page);
  await pane(title).getByRole("button", { name: "Send 2 invites" }).click();
  const outcomes = pane(title).getByRole("list", { name: "What happened to each invite" });
  await outcomes.waitFor();
  assert.equal(await regionOf(page, "Invite sent"), "noted", "said in a region there before");
  assert.deepEqual(await outcomes.locator(".outcome-text").allTextContents(), [
    "Invite sent",
    "The email did not go out. It is still in the box, so try again in a minute.",
  ]);
  assert.deepEqual(await pane(title).locator(".token").allTextContents(), ["x@bounce.example"]);
  const invitesTitle = pane(title).locator(".section-title", { hasText: "Pending invites" });
  await invitesTitle.filter({ hasText: "3" }).waitFor();

  // Newest first: the invite just sent heads the list, before the demo's pending and expired ones.
  const invites = pane(title)
    .locator(".row")
    .filter({ hasText: /^Sent / });
  const statuses = () => invites.locator(".role-tag").evaluateAll((tags) => tags.map((t) => t.className));
  assert.deepEqual(await statuses(), ["role-tag status-pending", "role-tag status-pending", "role-tag status-expired"]);
  await invites.first().getByRole("button", { name: "Revoke" }).click();
  await invites.first().locator(".role-tag.status-revoked").waitFor();
  assert.deepEqual(await sent("DELETE", "invites/inv-1"), []);

  await pane(title).getByRole("button", { name: "Remove Ben Ortiz" }).click();
  await pane(title).getByText("Removing someone signs them out everywhere. Their messages stay.").waitFor();
  await row(title, "Ben Ortiz").getByRole("button", { name: "Cancel" }).click();
  assert.deepEqual(await sent("DELETE", "members/12"), []);
  await pane(title).getByRole("button", { name: "Remove Ben Ortiz" }).click();
  await row(title, "Ben Ortiz").locator(".row-confirm").getByRole("button", { name: "Remove" }).click();
  await row(title, "Ben Ortiz").waitFor({ state: "detached" });
  assert.equal(await pane(title).locator(".section-title", { hasText: "Members" }).textContent(), "Members 3");
});

test("a schedule pauses, a page opens in the browser, and the activity list loads", async () => {
  await openShell();
  await openPage("Schedules", "Schedules");
  await pane("Schedules").getByRole("button", { name: "Pause Monday metrics" }).click();
  await pane("Schedules").getByRole("button", { name: "Resume Monday metrics" }).waitFor();
  assert.equal(await row("Schedules", "Monday metrics").locator(".role-tag").textContent(), "Paused");
  assert.deepEqual(
    (await sent("PATCH", "schedules/sc-1")).map((r) => r.body),
    [{ enabled: false }],
  );

  await openPage("Pages", "Pages");
  const popup = page.context().waitForEvent("page");
  await pane("Pages").getByRole("button", { name: "Open Weekly metrics" }).click();
  const browserTab = await popup;
  await browserTab.waitForLoadState();
  assert.equal(new URL(browserTab.url()).pathname, "/demo/pages/weekly%20metrics");
  await browserTab.close();

  await openPage("Activity", "Activity");
  await row("Activity", "Summarised the design review").waitFor();
  // The latest first, as the page's subtitle says.
  assert.deepEqual(await pane("Activity").locator(".row-title").allTextContents(), [
    "Summarised the design review",
    "Opened an issue in northwind/site",
    "Sent the launch recap e-mail",
    "Posted the weekly metrics page",
  ]);
  assert.equal(await row("Activity", "Opened an issue").locator(".role-tag.status-failed").textContent(), "Failed");

  await openPage("Usage", "Usage");
  await pane("Usage").locator(".usage-big").waitFor();
  assert.match(
    await pane("Usage").locator(".page-sub").textContent(),
    /^This period runs .+ to .+ and resets .+ your time\.$/,
  );
});

test("a member sees only their schedules, no Remove buttons, and no Activity", async () => {
  await openShell({ email: "ben@northwind.example" });
  await openPage("Team", "Team");
  await pane("Team").getByText("Ada Park", { exact: true }).waitFor();
  assert.equal(
    await pane("Team")
      .getByRole("button", { name: /^Remove / })
      .count(),
    0,
  );
  await sidebar().getByRole("button", { name: "Pages" }).waitFor();
  assert.equal(await sidebar().getByRole("button", { name: "Schedules" }).count(), 0);
  assert.equal(await sidebar().getByRole("button", { name: "Activity" }).count(), 0);
  assert.deepEqual(await sent("GET", "activity"), []);
});

const PAGES = [
  ["Needs your go-ahead", /Needs your go-ahead/],
  ["Connections", "Connections"],
  ["Team", "Team"],
  ["Usage", "Usage"],
  ["Pages", "Pages"],
  ["Schedules", "Schedules"],
  ["Activity", "Activity"],
];

test("screenshots of the workspace pages", async () => {
  for (const theme of ["light", "dark"]) {
    for (const [size, width] of [
      ["wide", 1280],
      ["narrow", 390],
    ]) {
      await page.close();
      page = await browser.newPage();
      await page.setViewportSize({ width, height: 800 });
      await page.emulateMedia({ colorScheme: theme });
      await control("POST", "reset");
      await control("POST", "approvals", {
        conversation_id: GENERAL,
        headline: "Post the launch recap to #general",
        recipients: "#general",
        args_summary: "Channel: #general\nLength: 180 words",
      });
      // The first load of the connections is held back long enough to see the page's placeholder rows on a
      // busy machine; it may come from the connection card of the conversation with Vek the shell opens.
      await control("POST", "delays", { delay_ms: 6000, method: "GET", path: "/app-api/v1/connections", count: 1 });
      await openShell();
      for (const [title, label] of PAGES) {
        const loading = title === "Connections";
        await openPage(label, title);
        if (loading) {
          await pane(title).locator(".skeleton").waitFor();
          await lookAt(page, `page-connections-loading-${theme}-${size}`);
          await pane(title).locator(".rows").first().waitFor();
        }
        await pane(title).locator(".page-body > *").first().waitFor();
        if (title === "Team") {
          await pane(title).getByLabel("Invite people by email").pressSequentially("nia@example.com, not-an-address ");
          await pane(title).getByRole("button", { name: "Remove Ben Ortiz" }).click();
        }
        if (title === "Schedules") await pane(title).getByRole("button", { name: "Delete Support digest" }).click();
        const file = title === "Needs your go-ahead" ? "approvals" : title.toLowerCase();
        await lookAt(page, `page-${file}-${theme}-${size}`);
        if (size === "narrow") {
          await pane(title).getByRole("button", { name: "Back" }).click();
          await sidebar().waitFor();
        }
      }
    }
  }
});
