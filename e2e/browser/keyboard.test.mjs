// The keyboard alone, in Chromium against the stand-in: the main road (sign in by e-mail code, open the
// conversation with Vek, send, open a message's thread in a channel and close it), and where the focus goes
// when what had it closes or goes: it never falls back to the top of the window. No pointer is used.
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, test } from "node:test";
import {
  accessibleNames, control, launchBrowser, openSignedIn, SERVICE_URL, subscribedTo, waitFor, WEB_URL,
} from "./harness.mjs";
import { lookAt } from "./looks.mjs";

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

// What a person hears for the focused element: its label, else its text.
const focusedName = () =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return "";
    const labelledBy = el.getAttribute("aria-labelledby");
    const label =
      el.getAttribute("aria-label") ??
      (labelledBy && document.getElementById(labelledBy)?.textContent) ??
      el.labels?.[0]?.textContent ??
      el.textContent;
    return label.replace(/\s+/g, " ").trim();
  });

/** Presses Tab (or Shift+Tab) until the focus is on what `name` matches; fails after `limit` presses. */
async function tabTo(name, { back = false, limit = 40 } = {}) {
  const seen = [];
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press(back ? "Shift+Tab" : "Tab");
    const now = await focusedName();
    if (typeof name === "string" ? now === name : name.test(now)) return;
    seen.push(now);
  }
  assert.fail(`no focus on ${name} after ${limit} presses; went through: ${seen.join(" | ")}`);
}

const focusIsVisible = () =>
  page.evaluate(() => {
    const el = document.activeElement;
    const style = getComputedStyle(el);
    const box = el.getBoundingClientRect();
    return el.matches(":focus-visible") && style.outlineStyle !== "none" && box.width > 0 && box.height > 0;
  });

test("sign in, open Vek, send, open a thread and close it, with the keyboard alone", async () => {
  await page.goto(WEB_URL);
  await page.getByRole("heading", { name: "Sign in to Vantle" }).waitFor();
  // The address field has the focus at once.
  assert.equal(await focusedName(), "Work email");
  await page.keyboard.type("ben@northwind.example");
  await page.keyboard.press("Enter");
  await page.getByRole("heading", { name: "Check your email" }).waitFor();
  assert.equal(await focusedName(), "Digit 1");
  const code = (await control("GET", "codes"))["ben@northwind.example"];
  await page.keyboard.type(code);
  const sidebar = page.getByRole("navigation", { name: "Conversations" });
  await sidebar.locator(".user-name", { hasText: "Ben Ortiz" }).waitFor();

  // Open Vek from the sidebar, then write from the composer.
  await tabTo("Vek");
  assert.ok(await focusIsVisible(), "the sidebar entry shows the focus");
  await page.keyboard.press("Enter");
  const dm = page.getByRole("region", { name: "Conversation with Vek" });
  await dm.waitFor();
  await tabTo("Message Vek");
  await page.keyboard.type("What is left for Friday?");
  await page.keyboard.press("Enter");
  await dm.locator("article.msg-person:not(.is-sending)", { hasText: "What is left for Friday?" }).waitFor();

  // A channel, and the thread of its last message, reached backwards from the composer.
  await tabTo(/^general/);
  await page.keyboard.press("Enter");
  const channel = page.getByRole("region", { name: "#general" });
  await channel.waitFor();
  await tabTo("Message #general");
  await tabTo("Reply in thread", { back: true });
  assert.ok(await focusIsVisible(), "the reply action shows while it has the focus");
  await lookAt(page, "keyboard-reply-action");
  await page.keyboard.press("Enter");
  const thread = page.getByRole("complementary", { name: "Thread" });
  await thread.locator("article.msg-root").waitFor();
  // The thread's composer takes the focus.
  assert.ok(await page.evaluate(() => document.activeElement.matches(".pane-thread textarea")));
  await page.keyboard.press("Escape");
  await thread.waitFor({ state: "detached" });
  assert.equal(await channel.locator(".msg.is-thread-open").count(), 0);
});

const sidebar = () => page.getByRole("navigation", { name: "Conversations" });

/** Signed in by a minted session, in a window `width` wide, with Vek quiet; answers the session's token. */
async function openShell(width = 1280) {
  await page.setViewportSize({ width, height: 800 });
  await control("POST", "assistant", { enabled: false });
  const { token } = await openSignedIn(page);
  await sidebar().locator(".user-name", { hasText: "Ada Park" }).waitFor();
  return token;
}

/** Fails unless the focus is on what `name` matches and, when given, inside `within`. */
async function assertFocusOn(name, within) {
  const now = await focusedName();
  assert.ok(typeof name === "string" ? now === name : name.test(now), `the focus is on "${now}", not on ${name}`);
  if (within) assert.ok(await page.evaluate((sel) => !!document.activeElement.closest(sel), within), `not in ${within}`);
}

async function openGeneral() {
  await tabTo(/^general/);
  await page.keyboard.press("Enter");
  const channel = page.getByRole("region", { name: "#general" });
  await channel.waitFor();
  return channel;
}

/** Opens #general and, reached backwards from its composer, the thread of the last message `opener` names. */
async function openThreadFrom(opener) {
  const channel = await openGeneral();
  await tabTo(opener, { back: true });
  await page.keyboard.press("Enter");
  const thread = page.getByRole("complementary", { name: "Thread" });
  await thread.locator("article.msg-root").waitFor();
  return { channel, thread };
}

// The one-pane layout shows no reply actions; there a thread opens from its reply summary.
for (const [how, width, opener] of [
  ["Escape", 1280, "Reply in thread"],
  ["Close thread", 1280, "Reply in thread"],
  ["Back", 400, /^\d+ repl/],
]) {
  test(`a thread closed with ${how} at ${width} px gives the focus back to what opened it`, async () => {
    await openShell(width);
    const { thread } = await openThreadFrom(opener);
    if (how === "Escape") {
      await page.keyboard.press("Escape");
    } else {
      await tabTo(how, { back: true });
      await page.keyboard.press("Enter");
    }
    await thread.waitFor({ state: "detached" });
    await assertFocusOn(opener, ".pane-conversation");
  });
}

test("a thread that got its first reply gives the focus to the reply summary that took the action's place", async () => {
  await openShell();
  const { channel, thread } = await openThreadFrom("Reply in thread");
  await page.keyboard.type("I can take it.");
  await page.keyboard.press("Enter");
  // The summary of this root's thread: another message of #general already has "1 reply" of its own.
  const rootId = await thread.locator("article.msg-root").getAttribute("data-id");
  await channel.locator(`article[data-id="${rootId}"] .thread-link`, { hasText: "1 reply" }).waitFor();
  await page.keyboard.press("Escape");
  await thread.waitFor({ state: "detached" });
  await assertFocusOn(/^1 reply/, ".pane-conversation");
});

test("the user menu opens on its first choice, moves with the arrows over all it tells, and closes to its button", async () => {
  await openShell();
  await tabTo(/Ada Park/);
  await page.keyboard.press("Enter");
  const menu = page.getByRole("menu");
  await menu.waitFor();
  await assertFocusOn("Auto", ".user-pop");
  await page.keyboard.press("ArrowDown");
  await assertFocusOn("Light", ".user-pop");
  await lookAt(page, "keyboard-user-menu", { element: sidebar() });
  // What the menu tells (who is signed in and as what, the server, the version) is reached too.
  const reached = [];
  for (let i = 0; i < 5; i++) {
    await page.keyboard.press("ArrowDown");
    reached.push(await focusedName());
  }
  const server = new URL(SERVICE_URL).host;
  assert.deepEqual(reached, ["Dark", server, reached[2], "Sign out", "Ada ParkAdmin"]);
  assert.match(reached[2], /^Vantle \d+\.\d+\.\d+$/);
  const items = await accessibleNames(page, "menuitem");
  for (const told of ["Ada Park Admin", server, reached[2]]) assert.ok(items.includes(told), `"${told}" in ${items}`);
  await page.keyboard.press("End");
  await assertFocusOn("Sign out", ".user-pop");
  await page.keyboard.press("Home");
  await assertFocusOn("Ada ParkAdmin", ".user-pop");
  await page.keyboard.press("ArrowUp");
  await assertFocusOn("Sign out", ".user-pop");
  await page.keyboard.press("Escape");
  await menu.waitFor({ state: "detached" });
  await assertFocusOn(/Ada Park/);

  // Tab leaves the menu from any item: it closes, and the next Tab goes on from its button.
  await page.keyboard.press("Enter");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Tab");
  await menu.waitFor({ state: "detached" });
  await assertFocusOn(/Ada Park/);
});

test("Escape in the add-channel form gives the focus back to its button", async () => {
  await openShell();
  await tabTo("Add a channel");
  await page.keyboard.press("Enter");
  await assertFocusOn("Channel name");
  await page.keyboard.type("plans");
  await page.keyboard.press("Escape");
  await page.getByRole("textbox", { name: "Channel name" }).waitFor({ state: "detached" });
  await assertFocusOn("Add a channel");
  await lookAt(page, "keyboard-add-channel", { element: sidebar() });
});

test("a decided approval gives the focus to its status line, a decided row to the next one", async () => {
  await control("POST", "approvals", { conversation_id: 102, headline: "Send the launch checklist to the press list" });
  await openShell();
  const channel = await openGeneral();
  await tabTo("Deny", { back: true });
  await page.keyboard.press("Enter");
  await channel.locator(".card.approval .status-denied").waitFor();
  await assertFocusOn("Denied by Ada Park", ".card.approval");
  assert.ok(await focusIsVisible(), "the status line shows the focus");
  await lookAt(page, "keyboard-approval-decided", { element: channel.locator(".card.approval") });

  for (const headline of ["Book the venue", "Order the banners"]) {
    await control("POST", "approvals", { conversation_id: 102, headline });
  }
  await tabTo(/^Needs your go-ahead/);
  await page.keyboard.press("Enter");
  const rows = page.locator(".row-approval");
  await rows.nth(1).waitFor();
  // Each decided row leaves, and the focus starts the row now in its place; after the last, the page's title.
  for (let left = await rows.count(); left > 0; left--) {
    await tabTo("Approve");
    await page.keyboard.press("Enter");
    await waitFor(async () => (await rows.count()) === left - 1, { what: "the decided row to leave" });
    if (left > 1) {
      const startsNext = await page.evaluate(() => document.activeElement.matches(".row-approval:first-child .row-where"));
      assert.ok(startsNext, `the focus is on "${await focusedName()}", not at the start of the next row`);
    }
  }
  await page.getByText("Nothing is waiting on you.").waitFor();
  await assertFocusOn("Needs your go-ahead", ".pane-page");
});

test("the workspace picker takes the focus from the code boxes it replaces", async () => {
  await page.goto(WEB_URL);
  await page.getByRole("heading", { name: "Sign in to Vantle" }).waitFor();
  await page.keyboard.type("ada@northwind.example");
  await page.keyboard.press("Enter");
  await page.getByRole("heading", { name: "Check your email" }).waitFor();
  await page.keyboard.type((await control("GET", "codes"))["ada@northwind.example"]);
  await page.getByRole("heading", { name: "Pick a workspace" }).waitFor();
  await assertFocusOn(/Northwind Studio$/, ".ws-choices");
  assert.ok(await focusIsVisible(), "the first workspace shows the focus");
  await lookAt(page, "keyboard-workspace-picker", { element: page.locator(".onb-card") });
});

test("a meeting opened from its row starts at its name; back on the list, at the list's title", async () => {
  await openShell();
  await tabTo("Meetings");
  await page.keyboard.press("Enter");
  await tabTo(/^Design review/);
  await page.keyboard.press("Enter");
  await page.getByRole("textbox", { name: "Meeting name" }).waitFor();
  await assertFocusOn("Meeting name");
  await tabTo("Back to meetings", { back: true });
  await page.keyboard.press("Enter");
  await page.locator(".row-link").first().waitFor();
  await assertFocusOn("Meetings", ".pane-page");
});

test("at 400 px a page opened from the sidebar starts at its title, and Tab goes on into the page", async () => {
  await openShell(400);
  await tabTo("Team");
  await page.keyboard.press("Enter");
  await page.getByRole("heading", { name: "Team" }).waitFor();
  await assertFocusOn("Team", ".pane-page");
  await lookAt(page, "keyboard-narrow-page-title");
  await page.keyboard.press("Tab");
  assert.ok(await page.evaluate(() => !!document.activeElement.closest(".pane-page")), "Tab stays in the page");
  await page.keyboard.press("Shift+Tab");
  await assertFocusOn("Back");
});

// The stand-in holds the next request that `method` and `path` name (a trailing * takes any rest), until `release`.
async function hold(method, path) {
  await control("POST", "holds", { method, path, count: 1 });
  return {
    waiting: () => waitFor(async () => (await control("GET", "holds")).waiting.length === 1, { what: `${method} ${path} held` }),
    release: () => control("POST", "holds/release"),
  };
}

const focusOnPage = () => page.evaluate(() => document.activeElement === document.body || document.activeElement === null);

/** Presses Enter on the focused button while its request is held: it keeps the focus, announced busy. */
async function pressHeld(name, method, path) {
  const held = await hold(method, path);
  await page.keyboard.press("Enter");
  await held.waiting();
  // The request leaves before the busy state is drawn (the query library tells its views on a later task),
  // so wait until the focused element is busy or the focus has moved off it.
  const focused = await waitFor(
    () =>
      page.evaluate(() => {
        const el = document.activeElement;
        const settled = !el || el === document.body || el.getAttribute("aria-busy") === "true";
        return settled && (el?.outerHTML.slice(0, 200) ?? "nothing");
      }),
    { what: `${name} busy or the focus gone from it` },
  ).catch(() => page.evaluate(() => document.activeElement?.outerHTML.slice(0, 200) ?? "nothing"));
  await assertFocusOn(name);
  assert.match(focused, /aria-busy="true"/, `${name} is busy`);
  await held.release();
}

/** Opens a workspace page from the sidebar with the keyboard and waits for its title. */
async function openPage(entry, title = entry) {
  await tabTo(entry);
  await page.keyboard.press("Enter");
  await page.getByRole("heading", { name: title, level: 1 }).waitFor();
}

const notBusy = () => page.waitForFunction(() => !document.activeElement?.matches("[aria-busy='true']"));

test("a button that turns busy keeps the focus; a step that replaces it, or a row that leaves, hands it on", async () => {
  await openShell();
  // Vek's conversation is in (the shell's start is behind it) before the keyboard moves on.
  await page.getByRole("region", { name: "Conversation with Vek" }).waitFor();
  await openPage(/^Pages/, "Pages");
  await tabTo("Open Launch recap");
  await pressHeld("Open Launch recap", "POST", "/app-api/v1/pages/*");
  await notBusy();
  await assertFocusOn("Open Launch recap", ".pane-page");
  // The page opened in a tab of its own; this one comes to the front again, or its timers slow down.
  for (const other of browser.context.pages()) if (other !== page) await other.close();
  await page.bringToFront();

  await openPage(/^Schedules/, "Schedules");
  await tabTo("Pause Monday metrics");
  await pressHeld("Pause Monday metrics", "PATCH", "/app-api/v1/schedules/*");
  await page.getByRole("button", { name: "Resume Monday metrics" }).waitFor();
  await assertFocusOn("Resume Monday metrics", ".pane-page");
  // The confirm step takes the place of Delete, and the focus with it; the deleted row hands it to the next.
  await tabTo("Delete Monday metrics");
  await page.keyboard.press("Enter");
  await assertFocusOn("Delete", ".row-confirm");
  await pressHeld("Delete", "DELETE", "/app-api/v1/schedules/*");
  await page.locator(".row-title", { hasText: /^Monday metrics$/ }).waitFor({ state: "detached" });
  await assertFocusOn("Resume Support digest", ".pane-page");

  await openPage("Team");
  await tabTo("Invite people by email");
  await page.keyboard.type("noor@northwind.example ");
  await tabTo("Send invite");
  await pressHeld("Send invite", "POST", "/app-api/v1/invites");
  await page.locator(".invite-outcomes").waitFor();
  // Nothing is left to send: the focus is back in the field for the next address.
  await assertFocusOn("Invite people by email", ".invite-card");
  await tabTo("Remove Ben Ortiz");
  await page.keyboard.press("Enter");
  await assertFocusOn("Remove", ".row-confirm");
  await pressHeld("Remove", "DELETE", "/app-api/v1/members/*");
  await page.locator(".row-title", { hasText: /^Ben Ortiz$/ }).waitFor({ state: "detached" });
  await assertFocusOn("Remove Chloe Reyes", ".pane-page");
  await tabTo("Revoke");
  await pressHeld("Revoke", "DELETE", "/app-api/v1/invites/*");
  await notBusy();
  assert.equal(await focusOnPage(), false, "a revoked invite leaves the focus in the page");
  await assertFocusOn(/./, ".pane-page");

  await openPage("Connections");
  await tabTo("Connect");
  await pressHeld("Connect", "POST", "/app-api/v1/connections/*");
  await page.getByText("Finish connecting in your browser").waitFor();
  await assertFocusOn("Connect", ".pane-page");
});

test("a meeting's action item decided with Do it gives the focus to its decision", async () => {
  await openShell();
  await page.getByRole("region", { name: "Conversation with Vek" }).waitFor();
  await openPage("Meetings");
  await tabTo(/^Design review/);
  await page.keyboard.press("Enter");
  await page.getByRole("textbox", { name: "Meeting name" }).waitFor();
  await tabTo("Do it");
  await pressHeld("Do it", "POST", "/app-api/v1/meetings/*");
  await page.waitForFunction(() => document.activeElement?.matches(".action-item .card-status"));
  assert.equal(await focusOnPage(), false);
});

for (const [entry, back, region] of [
  [/^general/, "Back to conversations", "#general"],
  ["Team", "Back", "Team"],
]) {
  test(`at 400 px the sidebar has the focus after sign-in, and ${back} gives it to the entry that opened the pane`, async () => {
    await openShell(400);
    await page.waitForFunction(() => document.activeElement?.closest(".sidebar-scroll .nav-item"));
    await tabTo(entry);
    await page.keyboard.press("Enter");
    await page.getByRole("region", { name: region }).waitFor();
    await tabTo(back, { back: true, limit: 120 });
    await page.keyboard.press("Enter");
    await page.getByRole("region", { name: region }).waitFor({ state: "hidden" });
    await assertFocusOn(entry, ".sidebar");
    assert.ok(await focusIsVisible(), "the entry shows the focus");
  });
}

test("after two threads, closing the second and one Back leave the conversation", async () => {
  await openShell();
  const channel = await openGeneral();
  const actions = channel.getByRole("button", { name: "Reply in thread" });
  const thread = page.getByRole("complementary", { name: "Thread" });
  for (const n of [2, 1]) {
    const root = actions.nth((await actions.count()) - n);
    await root.focus();
    await page.keyboard.press("Enter");
    await thread.locator("article.msg-root").waitFor();
  }
  await page.keyboard.press("Escape");
  await thread.waitFor({ state: "detached" });
  await page.waitForFunction(() => window.history.state?.vekNav?.thread === null);
  await page.goBack();
  await channel.waitFor({ state: "detached" });
  assert.equal(await thread.count(), 0, "no earlier thread opens again");
});

test("a long thread's replies are reached from the keyboard: its log takes the focus and scrolls", async () => {
  await control("POST", "assistant", { enabled: false });
  const { token } = await openSignedIn(page);
  const post = async (body, root) => {
    const form = new FormData();
    form.append("body", body);
    if (root) form.append("thread_root_id", String(root));
    const res = await fetch(`${SERVICE_URL}/app-api/v1/conversations/102/messages`, {
      method: "POST", headers: { Authorization: `Bearer ${token}` }, body: form,
    });
    assert.ok(res.ok, `post: ${res.status}`);
    return res.json();
  };
  const root = await post("Notes from the offsite, one reply each");
  for (let i = 1; i <= 51; i++) await post(`Note ${i}`, root.id);
  for (const width of [1280, 400]) {
    await page.setViewportSize({ width, height: 800 });
    // Started afresh at home: the sidebar in the narrow window, Vek's conversation in the wide one.
    await page.evaluate(() => window.history.replaceState(null, ""));
    await page.reload();
    if (width === 400) await sidebar().getByRole("button", { name: /^general/ }).waitFor();
    else await page.getByRole("region", { name: "Conversation with Vek" }).waitFor();
    await openGeneral();
    await tabTo("Message #general");
    await tabTo(/^51 replies/, { back: true });
    await page.keyboard.press("Enter");
    const thread = page.getByRole("complementary", { name: "Thread" });
    await thread.getByText("Note 51", { exact: true }).waitFor();
    await tabTo("Thread messages", { back: true });
    // Home takes the view to the top of what is loaded, however many rows on the way are measured as it
    // goes; the earlier page that comes in front then leaves the view where it was, and Home again goes on.
    const log = thread.getByRole("log");
    await log.evaluate((el) => {
      window.__highest = Infinity;
      el.addEventListener("scroll", () => (window.__highest = Math.min(window.__highest, el.scrollTop)));
    });
    await page.keyboard.press("Home");
    await waitFor(() => page.evaluate(() => window.__highest === 0), { what: "Home at the top of the loaded replies" });
    await thread.locator("article.msg-root").waitFor({ state: "attached" });
    const firstInView = () =>
      log.evaluate((el) => {
        const note = [...el.querySelectorAll("article.msg")].find((m) => m.textContent.trim().endsWith("Note 1"));
        if (!note) return false;
        const [box, view] = [note.getBoundingClientRect(), el.getBoundingClientRect()];
        return el.scrollTop === 0 && box.top >= view.top && box.bottom <= view.bottom;
      });
    await page.keyboard.press("Home");
    await waitFor(firstInView, { what: "the root and the first reply at the top" }).catch(async (error) => {
      // What the log showed instead, for a failure that a rerun does not repeat.
      const seen = await log.evaluate((el) => ({
        scrollTop: el.scrollTop,
        scrollHeight: el.scrollHeight,
        focus: document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.tagName,
        rows: [...el.querySelectorAll("article.msg")].map((m) => m.textContent.trim().slice(-12)),
      }));
      throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
    });
    await assertFocusOn("Thread messages", ".pane-thread");
    for (const theme of ["light", "dark"]) {
      await page.evaluate((theme) => document.documentElement.setAttribute("data-theme", theme), theme);
      await lookAt(page, `keyboard-long-thread-${theme}-${width}`);
    }
    await page.keyboard.press("Escape");
    await thread.waitFor({ state: "detached" });
    await assertFocusOn(/^51 replies/, ".pane-conversation");
  }
});

/** Fails unless the focus is on a control or a heading a person can see: never on the page itself. */
async function assertFocusKept(what) {
  const on = await page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return "the page";
    return el.checkVisibility() ? el.outerHTML.slice(0, 120) : `hidden ${el.outerHTML.slice(0, 120)}`;
  });
  assert.ok(on !== "the page" && !on.startsWith("hidden"), `${what}: the focus is on ${on}`);
}

const vek = () => page.getByRole("region", { name: "Conversation with Vek" });

test("the rerun box's Cancel gives the focus to the offer again, and its Rerun free to the line that replaces it", async () => {
  await openShell();
  await vek().waitFor();
  await tabTo("Message Vek");
  await tabTo("Not right? Rerun free", { back: true, limit: 80 });
  await page.keyboard.press("Enter");
  await assertFocusOn("What was wrong?");
  await tabTo("Cancel");
  await page.keyboard.press("Enter");
  await vek().locator(".rerun-box").waitFor({ state: "detached" });
  await assertFocusOn("Not right? Rerun free", ".pane-conversation");

  await page.keyboard.press("Enter");
  await page.keyboard.type("The numbers are from the week before.");
  await tabTo("Rerun free");
  await page.keyboard.press("Enter");
  await vek().getByText("Rerunning free. A fresh answer is on its way.").waitFor();
  await assertFocusOn("Rerunning free. A fresh answer is on its way.", ".pane-conversation");
  assert.ok(await focusIsVisible(), "the line shows the focus");
});

test("Stop gives the focus to the summary the progress card turns into", async () => {
  await openShell();
  await vek().waitFor();
  await subscribedTo(101);
  await control("POST", "messages", {
    conversation_id: 101, kind: "working", run_id: "run-stop",
    payload: { state: "working", stoppable: true, lines: [{ kind: "plain", text: "Reading the launch notes" }] },
  });
  await vek().getByRole("button", { name: "Stop" }).waitFor();
  await tabTo("Message Vek");
  await tabTo("Stop", { back: true });
  await page.keyboard.press("Enter");
  await vek().locator(".working-done.state-stopped").waitFor();
  await assertFocusOn(/^Stopped/, ".working-done");
});

test("the connection card gives the focus to its connected line once Connect has done its work", async () => {
  const token = await openShell();
  await vek().waitFor();
  await tabTo("Message Vek");
  await tabTo("Connect GitHub", { back: true, limit: 80 });
  // The stand-in's page in the browser tab connects the app; the card learns it from the list fetched after
  // the press (when the page was quicker) or, as here in any case, from the service's update of the card.
  const opened = browser.context.waitForEvent("page");
  await page.keyboard.press("Enter");
  const tab = await opened;
  await tab.waitForLoadState();
  await tab.close();
  await page.bringToFront();
  const card = await messageOf(101, (m) => m.kind === "connection", token);
  await control("PATCH", `messages/${card.id}`, { payload: { ...card.payload, status: "connected" } });
  await vek().getByText("GitHub connected").waitFor();
  await assertFocusOn("GitHub connected", ".card.connection");
  assert.ok(await focusIsVisible(), "the line shows the focus");
});

/** The message as the service holds it now. */
async function messageOf(conversationId, matches, token) {
  const res = await fetch(`${SERVICE_URL}/app-api/v1/conversations/${conversationId}/messages`, {
    headers: { Authorization: `Bearer ${token}` },
  });
  return (await res.json()).messages.find(matches);
}

test("a toast's Dismiss gives the focus back to where it was before", async () => {
  await openShell();
  await vek().waitFor();
  await control("POST", "failures", { status: 500, method: "GET", path: "/app-api/v1/artifacts/*" });
  await tabTo("Message Vek");
  await tabTo(/^Download launch-numbers\.csv/, { back: true, limit: 80 });
  const tile = await focusedName();
  await page.keyboard.press("Enter");
  const toast = page.locator(".toast", { hasText: "Could not save launch-numbers.csv. Try again." });
  await toast.waitFor();
  // Reached as a screen reader reaches an alert; the toast goes before Tab would get through the page.
  await toast.getByRole("button", { name: "Dismiss" }).focus();
  await page.keyboard.press("Enter");
  await toast.waitFor({ state: "detached" });
  await assertFocusOn(tile, ".pane-conversation");
});

test("Jump to latest, once it has gone, leaves the focus on the newest message", async () => {
  await openShell();
  await vek().waitFor();
  await tabTo(/^random/);
  await page.keyboard.press("Enter");
  const channel = page.getByRole("region", { name: "#random" });
  const log = channel.getByRole("log");
  await log.locator("article.msg").first().waitFor();
  await log.evaluate((el) => el.scrollBy(0, -3000));
  await channel.getByRole("button", { name: "Jump to latest" }).waitFor();
  await assertFocusOn("Message #random");
  await tabTo("Jump to latest", { back: true });
  await page.keyboard.press("Enter");
  await channel.getByRole("button", { name: "Jump to latest" }).waitFor({ state: "detached" });
  await assertFocusKept("after Jump to latest");
  const inNewest = await page.evaluate(() => {
    const rows = document.querySelectorAll(".pane-conversation .msg-scroll article.msg");
    return rows[rows.length - 1]?.contains(document.activeElement);
  });
  assert.ok(inNewest, `the focus is on "${await focusedName()}", not in the newest message`);
});

test("Add a channel keeps the focus in its field while it is busy and after the service refuses the name", async () => {
  await openShell();
  await tabTo("Add a channel");
  await page.keyboard.press("Enter");
  await page.keyboard.type("general");
  const created = await hold("POST", "/app-api/v1/conversations");
  await page.keyboard.press("Enter");
  await created.waiting();
  await assertFocusOn("Channel name");
  await created.release();
  await sidebar().getByRole("alert").waitFor();
  await assertFocusOn("Channel name");
  await lookAt(page, "keyboard-add-channel-refused", { element: sidebar() });

  // A join: the button keeps the focus while it runs, and after a refusal.
  await page.keyboard.press("Control+a");
  await page.keyboard.type("lau");
  await tabTo(/^launch/);
  const membership = "/app-api/v1/conversations/104/membership";
  await control("POST", "failures", { status: 503, method: "POST", path: membership });
  const joined = await hold("POST", membership);
  await page.keyboard.press("Enter");
  await joined.waiting();
  await assertFocusOn(/^launch/, ".join-list");
  await joined.release();
  await sidebar().getByRole("alert").filter({ hasNotText: "already exists" }).waitFor();
  await assertFocusOn(/^launch/, ".join-list");
});

test("a page card's link keeps the focus while the page opens", async () => {
  await openShell();
  await vek().waitFor();
  await tabTo("Message Vek");
  await tabTo(/^Launch recap/, { back: true, limit: 80 });
  const name = /^Launch recap/;
  const opened = browser.context.waitForEvent("page");
  await pressHeld(name, "POST", "/app-api/v1/pages/*");
  await (await opened).close();
  await page.bringToFront();
  await notBusy();
  await assertFocusOn(name, ".pane-conversation");
});

test("a meeting's Keep it in the delete step gives the focus back to Delete meeting", async () => {
  await openShell();
  await vek().waitFor();
  await openPage("Meetings");
  await tabTo(/^Design review/);
  await page.keyboard.press("Enter");
  await page.getByRole("textbox", { name: "Meeting name" }).waitFor();
  await tabTo("Delete meeting");
  await page.keyboard.press("Enter");
  await assertFocusOn("Delete for good", ".row-confirm");
  await tabTo("Keep it");
  await page.keyboard.press("Enter");
  await assertFocusOn("Delete meeting");
});

test("at 400 px after sign-in the sidebar waits for its entries and starts at the first, not at Add a channel", async () => {
  await page.setViewportSize({ width: 400, height: 800 });
  await control("POST", "assistant", { enabled: false });
  const list = await hold("GET", "/app-api/v1/conversations");
  await openSignedIn(page);
  await list.waiting();
  // While the list loads, "Add a channel" is the sidebar's only entry.
  await sidebar().getByRole("button", { name: "Add a channel" }).waitFor();
  assert.notEqual(await focusedName(), "Add a channel");
  await list.release();
  await page.waitForFunction(() => document.activeElement?.closest(".sidebar-scroll .nav-item"));
  assert.equal(
    await page.evaluate(() => document.activeElement === document.querySelector(".sidebar-scroll .nav-item")),
    true,
    `the focus is on "${await focusedName()}"`,
  );
  assert.notEqual(await focusedName(), "Add a channel");
});

test("a page's body is a Tab stop only while it scrolls with nothing to Tab to, and then it is named", async () => {
  await openShell(1280);
  await page.setViewportSize({ width: 1280, height: 320 });
  const bodyFocused = () => page.evaluate(() => document.activeElement?.matches(".page-body") ?? false);
  await openPage("Usage");
  let reached = false;
  for (let i = 0; i < 40 && !reached; i++) {
    await page.keyboard.press("Tab");
    reached = await bodyFocused();
  }
  assert.ok(reached, "Tab reaches the body of Usage");
  assert.ok((await accessibleNames(page, "group")).includes("Usage"), "the body is a group named by the page");
  await page.keyboard.press("PageDown");
  await page.waitForFunction(() => document.activeElement.matches(".page-body") && document.activeElement.scrollTop > 0);

  await openPage("Team");
  for (let i = 0; i < 30; i++) {
    await page.keyboard.press("Tab");
    assert.equal(await bodyFocused(), false, `Tab stopped at the body of Team, which holds controls`);
  }
});
