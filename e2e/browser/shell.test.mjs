// The workspace window in Chromium against the stand-in: the sidebar, unread marks that follow the
// realtime channel, the switcher, the one-pane layout of a narrow window, Back and the history (never into
// an earlier sign-in's views), adding channels; and screenshots of the shell in both themes, wide and
// narrow, in e2e/out/screenshots/.
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, test } from "node:test";
import {
  accessibleNames, control, launchBrowser, openSignedIn, requests, scrollUpTo, subscribedTo, waitFor, WEB_URL,
} from "./harness.mjs";
import { lookAt } from "./looks.mjs";

const DESIGN = 103;
const CHLOE = 13;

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
const entry = (name) => sidebar().getByRole("button", { name });
const unreadOf = (name) => entry(name).locator(".unread-dot");
const labels = () => sidebar().locator(".sidebar-scroll .nav-label").allTextContents();
const backToConversations = () => page.getByRole("button", { name: "Back to conversations" });
// The panes a person sees: in a narrow window one at a time.
const visiblePanes = () =>
  page.evaluate(() =>
    [".sidebar", ".main"].filter((sel) => {
      const pane = document.querySelector(sel);
      return pane !== null && getComputedStyle(pane).display !== "none";
    }),
  );
const showsOnly = (panes) =>
  waitFor(async () => (await visiblePanes()).join() === panes.join(), { what: `only ${panes.join(" and ")}` });
const historyEntry = () => page.evaluate(() => history.state);

async function openShell(options) {
  await openSignedIn(page, options);
  await sidebar().waitFor();
  await page.locator(".conn-dot.conn-open").waitFor();
}

test("the sidebar lists the workspace; a message elsewhere raises its unread mark, opening it clears the mark", async () => {
  await openShell();
  assert.equal(await sidebar().locator(".ws-title").textContent(), "Northwind Studio");
  // A wide window at home opens the conversation with Vek.
  await page.locator(".nav-vek.is-active").waitFor();
  // The sidebar fills in as its lists arrive: the go-ahead entry and Meetings come with lists of their own.
  await sidebar().locator(".nav-approvals").waitFor();
  await entry("Meetings").waitFor();
  assert.deepEqual((await labels()).slice(0, 7), [
    "Needs your go-ahead",
    "Vek",
    "Meetings",
    "design",
    "general",
    "random",
    "Add a channel",
  ]);
  assert.deepEqual(await sidebar().locator(".nav-bottom .nav-label").allTextContents(), [
    "Pages",
    "Schedules",
    "Activity",
    "Team",
    "Connections",
    "Usage",
  ]);
  assert.equal(await unreadOf("design").textContent(), "1");

  await subscribedTo(DESIGN);
  await control("POST", "messages", { conversation_id: DESIGN, author_id: CHLOE, body: "New mock-ups are up." });
  await waitFor(async () => (await unreadOf("design").textContent()) === "2", { what: "the unread mark" });
  assert.equal(await unreadOf("design").getAttribute("aria-label"), "2 unread messages");

  await entry("design").click();
  await page.getByRole("region", { name: "#design" }).waitFor();
  assert.equal(await entry("design").getAttribute("aria-current"), "page");
  // The mark goes once the channel's messages have come and been marked read.
  await unreadOf("design").waitFor({ state: "detached" });
  // While the channel is open with focus, a new message there raises no mark: one shown has been counted.
  await page.bringToFront();
  await control("POST", "messages", { conversation_id: DESIGN, author_id: CHLOE, body: "And the icons." });
  await page.getByRole("region", { name: "#design" }).getByText("And the icons.").waitFor();
  assert.equal(await unreadOf("design").count(), 0);
});

test("Ctrl+K finds and opens a conversation", async () => {
  await openShell();
  await page.locator(".nav-vek.is-active").waitFor();
  await page.keyboard.press("Control+k");
  const dialog = page.getByRole("dialog", { name: "Jump to a conversation" });
  await dialog.waitFor();
  // An unread count is read after the name and a comma, with no blank before it.
  assert.ok((await accessibleNames(page, "option")).includes("design, 1 unread"), "design, 1 unread");
  await page.keyboard.type("#ran");
  assert.deepEqual(await dialog.locator(".switcher-label").allTextContents(), ["random"]);
  await page.keyboard.press("Enter");
  await dialog.waitFor({ state: "detached" });
  await page.getByRole("region", { name: "#random" }).waitFor();
  assert.equal(await entry("random").getAttribute("aria-current"), "page");

  await page.keyboard.press("Control+k");
  await page.keyboard.type("tea");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await page.locator(".nav-item.is-active", { hasText: "Team" }).waitFor();
  await page.goBack();
  await page.getByRole("region", { name: "#random" }).waitFor();
});

test("the connection's status region says an outage once, however many tries it takes, and once that it is back", async () => {
  await openShell();
  // What the region says and how often the dot shows a new try, recorded in the page as it happens.
  await page.evaluate(() => {
    const region = document.querySelector(".user-menu [role=status]");
    const dot = document.querySelector(".user-menu .conn-dot");
    const seen = (window.__connection = { said: [], tries: 0 });
    new MutationObserver(() => {
      if (seen.said.at(-1) !== region.textContent) seen.said.push(region.textContent);
    }).observe(region, { childList: true, characterData: true, subtree: true });
    new MutationObserver(() => {
      if (dot.classList.contains("conn-connecting")) seen.tries += 1;
    }).observe(dot, { attributes: true, attributeFilter: ["class"] });
  });
  await control("POST", "cable/drop", { refuse_ms: 5000 });
  await page.locator(".conn-dot.conn-closed").waitFor();
  await page.locator(".conn-dot.conn-open").waitFor();
  const { said, tries } = await page.evaluate(() => window.__connection);
  assert.ok(tries >= 2, `the outage took ${tries} tries`);
  assert.deepEqual(said, ["Offline, retrying", "Connected"]);
});

test("a window of 600 pixels shows one pane at a time, and Back returns", async () => {
  await page.setViewportSize({ width: 600, height: 800 });
  await openShell();
  assert.deepEqual(await visiblePanes(), [".sidebar"]);
  await entry("general").click();
  await page.getByRole("region", { name: "#general" }).waitFor();
  assert.deepEqual(await visiblePanes(), [".main"]);
  await page.goBack();
  await showsOnly([".sidebar"]);
  // Widening the window at home moves on to the conversation with Vek.
  await page.setViewportSize({ width: 1100, height: 800 });
  await page.locator(".nav-vek.is-active").waitFor();
  assert.deepEqual(await visiblePanes(), [".sidebar", ".main"]);
});

async function signIn(email, name, workspace) {
  await page.getByLabel("Work email").fill(email);
  await page.getByRole("button", { name: "Email me a code" }).click();
  await page.getByRole("heading", { name: "Check your email" }).waitFor();
  await page.getByRole("textbox", { name: "Digit 1" }).focus();
  await page.keyboard.type((await control("GET", "codes"))[email]);
  if (workspace) await page.getByRole("button", { name: workspace }).click();
  await sidebar().locator(".user-name", { hasText: name }).waitFor();
}

test("after another user signs in, neither Back nor the platform's back reaches the views of the one before", async () => {
  await page.goto(WEB_URL);
  await signIn("ben@northwind.example", "Ben Ortiz");
  for (const name of ["launch", "general", "launch"]) {
    await entry(name).click();
    await page.getByRole("region", { name: `#${name}` }).waitFor();
  }
  await page.locator(".user-btn").click();
  await page.getByRole("menuitem", { name: "Sign out" }).click();
  await page.getByLabel("Work email").waitFor();

  await signIn("ada@northwind.example", "Ada Park", "Northwind Studio");
  await page.getByRole("region", { name: "Conversation with Vek" }).waitFor();
  await page.setViewportSize({ width: 500, height: 800 });
  await showsOnly([".main"]);
  // One Back from her first conversation is her home: the list of her conversations.
  await backToConversations().click();
  await showsOnly([".sidebar"]);
  await lookAt(page, "history-after-sign-in-narrow");
  const floor = await historyEntry();
  assert.deepEqual(floor.vekNav, { view: { name: "home" }, thread: null });

  // The platform's back lands on an entry of Ben's and is turned forward again, without showing it.
  const seen = [];
  await page.exposeFunction("seenView", (view) => seen.push(view));
  await page.evaluate(() =>
    new MutationObserver(() => {
      const region = document.querySelector(".main section[aria-label]");
      if (region) window.seenView(region.getAttribute("aria-label"));
    }).observe(document.body, { subtree: true, childList: true }),
  );
  for (let press = 0; press < 3; press++) {
    await page.goBack({ waitUntil: "commit" });
    await waitFor(async () => (await historyEntry())?.vekSignIn === floor.vekSignIn, { what: "her own entry again" });
    await showsOnly([".sidebar"]);
  }
  assert.equal(await backToConversations().count(), 0);

  // Widened at home, she is in her conversation with Vek, selected in the sidebar.
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.getByRole("region", { name: "Conversation with Vek" }).waitFor();
  await page.locator(".nav-vek.is-active").waitFor();
  await lookAt(page, "history-after-sign-in-wide");
  assert.deepEqual([...new Set(seen)], ["Conversation with Vek"], "the only conversation shown since was hers");
});

test("no toast of Ada's reaches Ben, who signs in after her in the same window", async () => {
  const API = "/app-api/v1/";
  const BEN_DM = 106;
  const notes = await control("POST", "artifacts", { filename: "ben-notes.txt", text: "Friday: support." });
  await control("POST", "messages", {
    conversation_id: BEN_DM,
    kind: "answer",
    body: "Here are your notes.",
    payload: { artifacts: [{ id: notes.id, filename: "ben-notes.txt", mime: "text/plain", bytes: notes.bytes }] },
  });
  const toasts = () => page.locator(".toast-text").allTextContents();
  const failNext = (id) => control("POST", "failures", { status: 404, method: "GET", path: `${API}artifacts/${id}` });
  const dm = () => page.getByRole("region", { name: "Conversation with Vek" });
  // The answer with the file may be further up than the rows drawn at the bottom.
  const tile = (name) => scrollUpTo(dm(), dm().getByRole("button", { name: new RegExp(name) }));

  await page.goto(WEB_URL);
  await signIn("ada@northwind.example", "Ada Park", "Northwind Studio");
  await failNext("art-1");
  await (await tile("launch-numbers\\.csv")).click();
  await page.getByRole("alert").getByText("Could not save launch-numbers.csv. Try again.").waitFor();
  // A second try is still on its way when she signs out; it fails once Ben is in.
  await control("POST", "holds", { method: "GET", path: `${API}artifacts/art-1`, count: 1 });
  await (await tile("launch-numbers\\.csv")).click();
  await waitFor(async () => (await control("GET", "holds")).waiting.length === 1, { what: "the held download" });
  await page.locator(".user-btn").click();
  await page.getByRole("menuitem", { name: "Sign out" }).click();
  await signIn("ben@northwind.example", "Ben Ortiz");
  await failNext("art-1");
  await control("POST", "holds/release");
  await waitFor(
    async () => (await requests((r) => r.path === `${API}artifacts/art-1` && r.status === 404)).length === 2,
    {
      what: "Ada's second try answered",
    },
  );

  // Ben's own failed download shows, alone.
  await failNext(notes.id);
  await (await tile("ben-notes\\.txt")).click();
  await page.getByRole("alert").getByText("Could not save ben-notes.txt. Try again.").waitFor();
  assert.deepEqual(await toasts(), ["Could not save ben-notes.txt. Try again."]);
});

test("a place the user does not have goes home", async () => {
  await page.setViewportSize({ width: 500, height: 800 });
  await openSignedIn(page);
  await sidebar().waitFor();
  const BENS_DM = 106;
  await page.evaluate(
    (id) => history.replaceState({ vekNav: { view: { name: "conversation", id }, thread: null } }, ""),
    BENS_DM,
  );
  await page.reload();
  await showsOnly([".sidebar"]);
  assert.deepEqual((await historyEntry()).vekNav, { view: { name: "home" }, thread: null });
});

test("a thread closed with its Back leaves its conversation in the history once", async () => {
  await page.setViewportSize({ width: 500, height: 800 });
  await openSignedIn(page);
  await entry("general").click();
  const channel = page.getByRole("region", { name: "#general" });
  await channel.getByRole("button", { name: "1 reply" }).click();
  const thread = page.getByRole("complementary", { name: "Thread" });
  await thread.locator("article.msg-root").waitFor();
  await thread.getByRole("button", { name: "Back" }).click();
  await thread.waitFor({ state: "detached" });
  await showsOnly([".main"]);
  await backToConversations().click();
  await showsOnly([".sidebar"]);

  // Wide, the thread closed with Escape: the platform's back leaves the channel for the place before it.
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.getByRole("region", { name: "Conversation with Vek" }).waitFor();
  await entry("general").click();
  await channel.getByRole("button", { name: "1 reply" }).click();
  await thread.locator("article.msg-root").waitFor();
  await page.keyboard.press("Escape");
  await thread.waitFor({ state: "detached" });
  await page.goBack({ waitUntil: "commit" });
  await page.getByRole("region", { name: "Conversation with Vek" }).waitFor();
});

test("a channel is created, and another joined", async () => {
  await openShell();
  await entry("Add a channel").click();
  const field = page.getByRole("textbox", { name: "Channel name" });
  await field.pressSequentially("Launch  Plans");
  assert.equal(await field.inputValue(), "launch-plans");
  await field.press("Enter");
  await page.locator(".nav-item.is-active", { hasText: "launch-plans" }).waitFor();
  const [created] = await requests((r) => r.method === "POST" && r.path === "/app-api/v1/conversations");
  assert.deepEqual(created.body, { name: "launch-plans" });

  await entry("Add a channel").click();
  const joinable = page.getByRole("list", { name: "Channels you can join" });
  assert.deepEqual(await joinable.locator(".nav-label").allTextContents(), ["launch"]);
  await joinable.getByRole("button", { name: /launch/ }).click();
  await page.locator(".nav-item.is-active", { hasText: /^launch$/ }).waitFor();
  assert.deepEqual((await labels()).slice(3, 8), ["design", "general", "launch", "launch-plans", "random"]);
  // The socket now follows the joined channel too.
  await subscribedTo(104);
});

test("screenshots of the shell", async () => {
  for (const theme of ["light", "dark"]) {
    for (const [name, width] of [
      ["wide", 1280],
      ["narrow", 390],
    ]) {
      // A fresh tab each time: its session storage holds no token of before the reset.
      await page.close();
      page = await browser.newPage();
      await page.setViewportSize({ width, height: 800 });
      await page.emulateMedia({ colorScheme: theme });
      await control("POST", "reset");
      // The splash stands while the stored session is checked: held here by a slow answer.
      await control("POST", "delays", { delay_ms: 2000, method: "GET", path: "/app-api/v1/me", count: 1 });
      await openSignedIn(page);
      await page.locator(".splash").waitFor();
      await lookAt(page, `splash-${theme}-${name}`);
      await sidebar().waitFor();
      await page.locator(".conn-dot.conn-open").waitFor();
      if (name === "wide") await page.locator(".nav-vek.is-active").waitFor();
      await lookAt(page, `shell-${theme}-${name}`);
      await page.locator(".user-btn").click();
      await page.getByRole("menu").waitFor();
      await lookAt(page, `shell-menu-${theme}-${name}`);
      await page.keyboard.press("Escape");
      await page.keyboard.press("Control+k");
      await page.keyboard.type("e");
      await lookAt(page, `switcher-${theme}-${name}`);
      await page.keyboard.press("Escape");
      await entry("Add a channel").click();
      await page.getByRole("textbox", { name: "Channel name" }).pressSequentially("   ");
      await page.keyboard.press("Enter");
      await page.getByRole("alert").waitFor();
      await lookAt(page, `shell-add-channel-${theme}-${name}`);
    }
  }
});
