// Talking to Vek in Chromium against the stand-in: the DM with the optimistic copy, the on-it row, the
// working card and the answer; a channel with the mention menu, a thread and its reply count; files
// through the picker and a drop; the long channel's older pages and the jump back down; a channel of long
// messages, each folded to its start, read up with the view kept in place and shown whole on Show more,
// and a megabyte of short lines, every line of it once unfolded; what was typed and did not go out (the
// pending message with its files, sends that fail after the person moved on, a session the service
// refuses mid-send), with posts held by the stand-in until the test lets them go; and a channel's first view
// on a slow processor, whole with the rows its measuring brings into it. Screenshots of the
// conversation, a thread beside it and the narrow layout, in both themes, of the composer while it sends
// and of a text that came back, of long messages folded and unfolded, in e2e/out/screenshots/.
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, test } from "node:test";
import { control, launchBrowser, openSignedIn, requests, scrollUpTo, SERVICE_URL, subscribedTo, waitFor } from "./harness.mjs";
import { lookAt } from "./looks.mjs";

const GENERAL = 102;
const RANDOM = 105;
const BEN = 12;
// The posts of #general only: its read marks go to a path of their own.
const GENERAL_POSTS = `/app-api/v1/conversations/${GENERAL}/messages`;

let browser;
let page;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser.close());
beforeEach(async () => {
  await control("POST", "reset");
  page = await browser.newPage();
  await page.addInitScript(defineRowAtTop);
});
afterEach(() => page.close());

const sidebar = () => page.getByRole("navigation", { name: "Conversations" });
const pane = () => page.locator("section.pane-conversation");
const rows = () => pane().locator("article.msg");
const field = (name) => page.getByRole("textbox", { name });
async function openShell(email) {
  await openSignedIn(page, email ? { email } : undefined);
  await sidebar().waitFor();
  await page.locator(".conn-dot.conn-open").waitFor();
  await page.bringToFront();
}

async function openChannel(name, id) {
  await sidebar().getByRole("button", { name }).click();
  await page.getByRole("region", { name: `#${name}` }).waitFor();
  if (id !== undefined) await subscribedTo(id);
}

const notice = () => page.locator(".composer-notice");
const openDm = async () => {
  await sidebar().getByRole("button", { name: "Vek" }).first().click();
  await page.getByRole("region", { name: "Conversation with Vek" }).waitFor();
};

/** The stand-in holds the next `count` posts unanswered; the answer waits until they all wait. */
async function holdPosts(count = 1) {
  await control("POST", "holds", { method: "POST", path: GENERAL_POSTS, count });
  return {
    waiting: () =>
      waitFor(async () => (await control("GET", "holds")).waiting.length === count, { what: `${count} held posts` }),
    release: () => control("POST", "holds/release"),
  };
}

async function signInByCode(email, workspace) {
  await page.getByRole("heading", { name: "Sign in to Vantle" }).waitFor();
  await page.getByLabel("Work email").fill(email);
  await page.getByRole("button", { name: "Email me a code" }).click();
  await page.getByRole("heading", { name: "Check your email" }).waitFor();
  const code = (await control("GET", "codes"))[email];
  await page.getByRole("textbox", { name: "Digit 1" }).focus();
  await page.keyboard.type(code);
  if (workspace) await page.getByRole("button", { name: workspace }).click();
  await sidebar().waitFor();
}

async function signOut() {
  await page.locator(".user-btn").click();
  await page.getByRole("menuitem", { name: "Sign out" }).click();
  await page.getByRole("heading", { name: "Sign in to Vantle" }).waitFor();
}

test("the DM: the copy at once, Vek on it, his working card, then his answer; the read mark follows", async () => {
  await control("POST", "assistant", { delay_ms: 700 });
  await openShell();
  await page.getByRole("region", { name: "Conversation with Vek" }).waitFor();
  const box = field("Message Vek");
  assert.ok(await box.evaluate((el) => el === document.activeElement), "the composer has the focus");
  await box.pressSequentially("What did we ship last week?");
  // The optimistic copy stands at once, faded, before the post is answered: watched from the page.
  await page.evaluate(() => {
    window.__sawSending = false;
    new MutationObserver(() => {
      const copy = [...document.querySelectorAll("article.msg.is-sending")].find((a) =>
        a.textContent.includes("What did we ship last week?"),
      );
      if (copy) window.__sawSending = true;
    }).observe(document.body, { subtree: true, childList: true });
  });
  await box.press("Enter");
  assert.equal(await box.inputValue(), "");
  await waitFor(() => page.evaluate(() => window.__sawSending), { what: "the optimistic copy" });
  await pane().getByRole("status").filter({ hasText: "Vek is on it" }).waitFor();
  await pane().locator("article.msg-vek.kind-working").last().waitFor();
  await pane().locator("article.msg-vek.kind-answer", { hasText: 'Here is what I found about "What did we ship last week?"' }).waitFor();
  assert.equal(await pane().getByRole("status").filter({ hasText: "Vek is on it" }).count(), 0);
  assert.equal(await pane().locator("article.is-sending").count(), 0);
  const marks = await requests((r) => r.method === "POST" && r.path === "/app-api/v1/conversations/101/read");
  assert.ok(marks.length > 0, "a read mark was sent");
  const newest = (await rows().last().getAttribute("data-id")) ?? "";
  await waitFor(async () => {
    const last = (await requests((r) => r.path === "/app-api/v1/conversations/101/read")).at(-1);
    return String(last?.body?.message_id) === newest;
  }, { what: "the read mark of the answer" });
  // The DM offers no threads.
  assert.equal(await pane().getByRole("button", { name: "Reply in thread" }).count(), 0);
});

test("a channel: @Vek from the mention menu, a thread on the message, a reply there and the count follows", async () => {
  await openShell();
  await openChannel("general", GENERAL);
  const box = field("Message #general");
  await box.pressSequentially("@");
  const menu = page.getByRole("listbox", { name: "Mention someone" });
  await menu.waitFor();
  assert.equal(await menu.getByRole("option").first().locator(".mention-name").textContent(), "Vek");
  await box.press("Enter");
  assert.equal(await box.inputValue(), "@Vek ");
  await box.pressSequentially("sum up the launch notes");
  assert.equal(await page.locator(".composer-hint").textContent(), "");
  await box.press("Enter");
  const question = pane().locator("article.msg-person", { hasText: "@Vek sum up the launch notes" });
  // Vek answers in the channel and shows his progress in the question's thread.
  await pane().locator("article.kind-answer", { hasText: "sum up the launch notes" }).waitFor();
  assert.equal(await pane().locator("article.kind-working").count(), 0);

  await question.getByRole("button", { name: /^1 reply/ }).click();
  const thread = page.getByRole("complementary", { name: "Thread" });
  await thread.waitFor();
  assert.ok(await question.evaluate((el) => el.classList.contains("is-thread-open")));
  await thread.locator("article.msg-root", { hasText: "sum up the launch notes" }).waitFor();
  await thread.locator("article.kind-working").waitFor();
  await lookAt(page, "thread-vek-progress");
  const reply = field("Reply in thread");
  // His progress card already stands in the thread.
  assert.equal(await reply.getAttribute("placeholder"), "Reply, or tell Vek more");
  await reply.pressSequentially("and the open questions too");
  await reply.press("Enter");
  await thread.locator("article.kind-answer", { hasText: "and the open questions too" }).waitFor();
  assert.equal(await reply.getAttribute("placeholder"), "Reply, or tell Vek more");
  // Vek's first working card, the reply, his working card for it and his answer.
  await question.getByRole("button", { name: /^4 replies/ }).waitFor();
  assert.equal(await thread.locator(".thread-count").textContent(), "4 replies");

  await page.keyboard.press("Escape");
  await thread.waitFor({ state: "detached" });
});

test("files: two through the picker, one refused by the service, and a drop on the pane", async () => {
  await openShell();
  await page.getByRole("region", { name: "Conversation with Vek" }).waitFor();
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: "Attach files" }).click();
  await (await chooser).setFiles([
    { name: "plan.txt", mimeType: "text/plain", buffer: Buffer.from("the plan") },
    { name: "setup.exe", mimeType: "application/octet-stream", buffer: Buffer.from("MZ") },
  ]);
  const chips = page.getByRole("list", { name: "Attached files" });
  assert.deepEqual(await chips.locator(".chip-name").allTextContents(), ["plan.txt", "setup.exe"]);
  await field("Message Vek").press("Enter");
  const sent = rows().filter({ has: page.locator(".file-tile") }).last();
  await sent.locator(".skipped-note").waitFor();
  assert.equal(await sent.locator(".skipped-note").textContent(), "Not attached: setup.exe (program files are not accepted).");
  assert.deepEqual(await sent.locator(".file-name").allTextContents(), ["plan.txt"]);
  const [post] = await requests((r) => r.method === "POST" && r.path === "/app-api/v1/conversations/101/messages");
  assert.deepEqual(post.form.map((p) => p.filename ?? p.name), ["body", "plan.txt", "setup.exe"]);

  // A drop on the pane attaches to its composer; one beside it replaces nothing.
  const dropped = await page.evaluate(async () => {
    const data = new DataTransfer();
    data.items.add(new File(["a,b"], "numbers.csv", { type: "text/csv" }));
    const fire = (target, type) => {
      const event = new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    const section = document.querySelector("section.pane-conversation");
    const inner = section.querySelector(".msg-list");
    const overlay = [fire(section, "dragenter"), fire(inner, "dragenter"), fire(section, "dragleave")];
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50)));
    const shown = !!document.querySelector(".drop-overlay");
    const drop = [fire(inner, "dragover"), fire(inner, "drop")];
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50)));
    const side = document.querySelector("nav.sidebar");
    const outside = [fire(side, "dragover"), fire(side, "drop")];
    return { overlay, shown, drop, outside, after: !!document.querySelector(".drop-overlay") };
  });
  assert.deepEqual(dropped, {
    overlay: [true, true, false],
    shown: true,
    drop: [true, true],
    outside: [true, true],
    after: false,
  });
  assert.deepEqual(await chips.locator(".chip-name").allTextContents(), ["numbers.csv"]);
});

/**
 * The page's own reading of where the row nearest the top of a log's view stands, so that a test reads it
 * in the same task as a scroll, before anything the scroll brings can come.
 */
function defineRowAtTop() {
  window.rowAtTop = (el) => {
    const top = el.getBoundingClientRect().top;
    const row = [...el.querySelectorAll("article.msg")].find((r) => r.getBoundingClientRect().bottom > top + 40);
    return { id: row.dataset.id, top: row.getBoundingClientRect().top, rowTop: window.rowTopOf(row.dataset.id) };
  };
  // Where the list's row of a message starts (its day divider above it, if it has one), or "off the page".
  window.rowTopOf = (id) =>
    document.querySelector(`article.msg[data-id="${id}"]`)?.closest("[data-index]").getBoundingClientRect().top ??
    "off the page";
}
const topOf = (id) => document.querySelector(`article.msg[data-id="${id}"]`).getBoundingClientRect().top;
const frames = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
const listReady = () => page.locator(".pane-conversation [role=log]:not([aria-busy])").waitFor();

test("the long channel: older pages load near the top with the view kept in place; news while scrolled up", async () => {
  await openShell();
  await openChannel("random", RANDOM);
  await listReady();
  const scroller = pane().getByRole("log");
  // Near the top twice, then at the very top, as where the reader drags the scroll bar to: the rows they
  // see stay, and the older page comes above them.
  for (const top of [300, 300, 0]) {
    // The older page is held while the reader looks at the rows near the top, then comes in front of them.
    await control("POST", "holds", { method: "GET", path: `/app-api/v1/conversations/${RANDOM}/messages`, count: 1 });
    const height = await scroller.evaluate((el) => el.scrollHeight);
    await scroller.evaluate((el, to) => el.scrollTo({ top: to }), top);
    await waitFor(async () => (await control("GET", "holds")).waiting.length === 1, { what: "an older page asked for" });
    await frames();
    const before = await scroller.evaluate((el) => window.rowAtTop(el));
    await control("POST", "holds/release");
    await waitFor(async () => (await scroller.evaluate((el) => el.scrollHeight)) > height, { what: "its rows above" });
    await frames();
    // The row, not its message: at the very top, the row shown first loses its day's divider to the older
    // rows of its day. There the page's rows that come into view above it are measured as they are drawn,
    // and it moves by what they differ from their estimates (6 px here).
    const afterLoad = await page.evaluate((id) => window.rowTopOf(id), before.id);
    const slack = top === 0 ? 8 : 1;
    assert.ok(Math.abs(afterLoad - before.rowTop) <= slack, `row ${before.id} moved from ${before.rowTop} to ${afterLoad}`);
  }
  const jump = page.locator("button.jump-latest");
  assert.equal(await jump.textContent(), "Jump to latest");
  await control("POST", "messages", { conversation_id: RANDOM, author_id: BEN, body: "Anyone for lunch?" });
  await page.locator("button.jump-latest", { hasText: "1 new message" }).waitFor();
  await control("POST", "messages", { conversation_id: RANDOM, author_id: BEN, body: "Pizza it is." });
  await page.locator("button.jump-latest", { hasText: "2 new messages" }).waitFor();
  await jump.click();
  await jump.waitFor({ state: "detached" });
  await rows().last().filter({ hasText: "Pizza it is." }).waitFor();
  // Sending while scrolled up brings the view down rather than counting the own message.
  await scroller.evaluate((el) => el.scrollTo({ top: 0 }));
  await jump.waitFor();
  await field("Message #random").pressSequentially("Count me in");
  await field("Message #random").press("Enter");
  await jump.waitFor({ state: "detached" });
  await rows().last().filter({ hasText: "Count me in" }).waitFor();
  await frames();
  const distance = await scroller.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);
  assert.ok(distance < 48, `still ${distance} px above the bottom`);
});

/**
 * Arms a look at the first frame that shows a log's rows: before it is painted, which of the rows in view
 * show their text whole (no body still busy, no Markdown source).
 */
function watchFirstView(label) {
  window.firstView = null;
  const look = () => {
    const log = document.querySelector(`.msg-scroll[aria-label="${label}"]:not(.is-waiting)`);
    if (!log || !log.querySelector("article.msg")) return requestAnimationFrame(look);
    const box = log.getBoundingClientRect();
    window.firstView = [...log.querySelectorAll("article.msg")]
      .filter((row) => row.getBoundingClientRect().bottom > box.top && row.getBoundingClientRect().top < box.bottom)
      .map((row) => ({
        id: row.dataset.id,
        whole: !row.querySelector('.md[aria-busy="true"]') && !row.textContent.includes("**"),
      }));
  };
  requestAnimationFrame(look);
}

test("a channel's first view shows each of its rows whole, those its measuring brings into view too", async () => {
  // Rows that parse slowly (the processor throttled), under newest ones that take far less room than they
  // are taken to: once measured, rows from above come into the view.
  const prose = (i) => `**Row ${i}** ${"The plan for the quarter holds steady, with the launch in May. ".repeat(12)}`;
  for (let i = 1; i <= 12; i++) await control("POST", "messages", { conversation_id: GENERAL, author_id: BEN, body: prose(i) });
  let last;
  for (let i = 1; i <= 3; i++)
    last = await control("POST", "messages", { conversation_id: GENERAL, author_id: BEN, body: `Notes ${i}${"\n".repeat(20)}End.` });
  // Read up to the newest, so that the channel opens at its end.
  const auth = await control("POST", "sessions", { email: "ada@northwind.example", workspace_id: 1 });
  await fetch(`${SERVICE_URL}/app-api/v1/conversations/${GENERAL}/read`, {
    method: "POST",
    headers: { Authorization: `Bearer ${auth.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ message_id: last.id }),
  });
  await openShell();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 8 });
  try {
    await page.evaluate(watchFirstView, "Messages in #general");
    await openChannel("general");
    await waitFor(() => page.evaluate(() => window.firstView !== null), { what: "the first view", timeoutMs: 30_000 });
  } finally {
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
  }
  const view = await page.evaluate(() => window.firstView);
  assert.ok(view.length >= 6, `only ${view.length} rows in view`);
  assert.deepEqual(view.filter((row) => !row.whole), [], "rows shown before their text was");
});

test("a row that holds the focus stays while the reader scrolls far from it, and the view stays where they took it", async () => {
  await openShell();
  await openChannel("random", RANDOM);
  await listReady();
  const scroller = pane().getByRole("log");
  // The newest row's link takes the focus, as from the keyboard; then the reader scrolls far up.
  const message = await control("POST", "messages", {
    conversation_id: RANDOM,
    author_id: BEN,
    body: "See [the plan](https://example.org/plan).",
  });
  await pane().locator(`article.msg[data-id="${message.id}"] a`).focus();
  const focused = String(message.id);
  for (let up = 0; up < 6; up++) {
    await scroller.evaluate((el) => (el.scrollTop -= el.clientHeight * 2));
    await frames();
  }
  const at = await scroller.evaluate((el) => el.scrollTop);
  await frames();
  assert.equal(await scroller.evaluate((el) => el.scrollTop), at, "the view stayed where the reader took it");
  assert.equal(await page.evaluate(() => document.activeElement.closest("article.msg")?.dataset.id), focused);
});

const VERSIONS = 10;
const release = (n, i) =>
  `## v${n}.${VERSIONS - i}.0\n\n### Fixed\n\n` +
  Array.from({ length: 8 }, (_, k) => `- **uploads** retry \`${k}\` ([#${100 * i + k}](https://git.example.org/pull/${100 * i + k}))\n`).join("");
const changelog = (n) => Array.from({ length: VERSIONS }, (_, i) => release(n, i)).join("\n");

/** A row's text as it shows: its headings, folded or not, and whether any of it is still on its way. */
const bodyOf = (id) =>
  page.evaluate((id) => {
    const row = document.querySelector(`.pane-conversation article.msg[data-id="${id}"]`);
    const md = row?.querySelector(".md");
    return {
      headings: md?.querySelectorAll("h2").length ?? 0,
      folded: md?.classList.contains("is-folded") ?? false,
      busy: !md || md.matches("[aria-busy], .is-pending"),
      height: md?.getBoundingClientRect().height ?? 0,
    };
  }, id);

test("a channel of long messages shows each folded to its start, read up with the view in place, and whole on Show more", async () => {
  const posted = [];
  for (let n = 1; n <= 8; n++) {
    posted.push(await control("POST", "messages", { conversation_id: GENERAL, author_id: BEN, body: changelog(n) }));
  }
  await openShell();
  await openChannel("general", GENERAL);
  await listReady();
  const log = pane().getByRole("log");
  const ids = posted.map((message) => String(message.id));

  // The newest shows at the bottom as its start, held to the fold with its button under it.
  const newest = await bodyOf(ids.at(-1));
  assert.ok(newest.folded && !newest.busy && newest.headings > 0 && newest.headings < VERSIONS, JSON.stringify(newest));
  assert.ok(newest.height <= 320, `the fold is ${newest.height} px tall`);
  const newestRow = pane().locator(`article.msg[data-id="${ids.at(-1)}"]`);
  await newestRow.getByText("This message is shortened.").waitFor({ state: "attached" });
  await lookAt(page, "long-message-folded");

  // Going up a view at a time, the row at the top of the view stays where it is, and each row that comes
  // into view shows its start already parsed.
  for (let step = 0; step < 40 && (await page.evaluate(topOf, ids[0]).catch(() => -Infinity)) < 0; step++) {
    const before = await log.evaluate((el) => {
      el.scrollTop -= el.clientHeight * 0.9;
      return window.rowAtTop(el);
    });
    await frames();
    const after = await page.evaluate(topOf, before.id);
    assert.ok(Math.abs(after - before.top) <= 1, `row ${before.id} moved from ${before.top} to ${after}`);
    const shown = await log.evaluate((el) => {
      const view = el.getBoundingClientRect();
      return [...el.querySelectorAll(".md")]
        .filter((md) => md.getBoundingClientRect().bottom > view.top && md.getBoundingClientRect().top < view.bottom)
        .map((md) => md.matches(".is-pending") || md.querySelector("p.md-plain") !== null);
    });
    assert.ok(!shown.includes(true), "a row in view showed its source");
  }

  // Show more: the whole changelog, where it was; Show less folds it back with its button in view.
  await log.evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
  await frames();
  const top = await page.evaluate(topOf, ids.at(-1));
  await newestRow.getByRole("button", { name: "Show more" }).click();
  await waitFor(async () => !(await bodyOf(ids.at(-1))).busy, { what: "the whole changelog" });
  assert.deepEqual(
    { ...(await bodyOf(ids.at(-1))), height: undefined },
    { headings: VERSIONS, folded: false, busy: false, height: undefined },
  );
  assert.equal(await page.evaluate(topOf, ids.at(-1)), top, "the row stayed where it was");
  assert.equal(await newestRow.getByText("This message is shortened.").count(), 0);
  await lookAt(page, "long-message-unfolded");
  await log.evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
  await newestRow.getByRole("button", { name: "Show less" }).click();
  await waitFor(async () => (await bodyOf(ids.at(-1))).folded, { what: "folded again" });
  const button = await newestRow.getByRole("button", { name: "Show more" }).boundingBox();
  const view = await log.boundingBox();
  assert.ok(button.y >= view.y && button.y + button.height <= view.y + view.height, "the button is in view");
});

test("a megabyte of short lines arrives folded, and comes whole on Show more, every line of it", async () => {
  await openShell();
  await openChannel("general", GENERAL);
  await listReady();
  const body = "-\n".repeat(500_000);
  const message = await control("POST", "messages", { conversation_id: GENERAL, author_id: BEN, body });
  const row = pane().locator(`article.msg[data-id="${message.id}"]`);
  await row.getByRole("button", { name: "Show more" }).waitFor();
  await row.getByText("This message is shortened.").waitFor({ state: "attached" });
  await field("Message #general").fill("still here");
  assert.equal(await field("Message #general").inputValue(), "still here");

  await row.getByRole("button", { name: "Show more" }).click();
  await row.locator(".md:not([aria-busy])").waitFor({ timeout: 60_000 });
  // Each piece ends at a line break it leaves out: the lines are the text's dashes.
  const shown = await row.evaluate((r) =>
    [...r.querySelectorAll(".md-plain")].reduce((n, p) => n + p.textContent.replaceAll("\n", "").length, 0),
  );
  assert.equal(shown, 500_000);
  await lookAt(page, "long-plain-text-unfolded");
  // Typing goes on while it is drawn and after.
  await field("Message #general").pressSequentially(" and typing");
  assert.equal(await field("Message #general").inputValue(), "still here and typing");
});

test("a thread opened from a link whose root is far back in the channel fetches its root and shows it first", async () => {
  const auth = await openSignedIn(page);
  // Find the old thread's root through the service, paging back from the newest message.
  const api = (path) =>
    fetch(`${SERVICE_URL}/app-api/v1/${path}`, { headers: { Authorization: `Bearer ${auth.token}` } }).then((r) => r.json());
  let root;
  for (let before = ""; !root; ) {
    const answer = await api(`conversations/${RANDOM}/messages${before}`);
    root = answer.messages.find((m) => m.reply_count === 60 && m.body.endsWith("(201)"));
    before = `?before=${answer.messages[0].id}`;
  }
  await page.evaluate(
    ([conversationId, rootId]) =>
      history.replaceState({ vekNav: { view: { name: "conversation", id: conversationId }, thread: { conversationId, rootId } } }, ""),
    [RANDOM, root.id],
  );
  await page.reload();
  const thread = page.getByRole("complementary", { name: "Thread" });
  // It opens at its newest reply; the root heads it, up at the top.
  await thread.locator("article.msg").last().locator(".md", { hasText: "Reply 60 in the thread" }).waitFor();
  await thread.getByRole("log").evaluate((el) => el.scrollTo({ top: 0 }));
  await thread.locator("article.msg-root", { hasText: root.body }).waitFor();
  // The root may be drawn already as the row that holds the focus: its first replies come with the scroll.
  await thread.locator("article.msg .md", { hasText: /^Reply 1 in the thread$/ }).waitFor();
  const fetched = await requests((r) => r.path === `/app-api/v1/conversations/${RANDOM}/messages` && r.query === `?before=${root.id + 1}`);
  assert.equal(fetched.length, 1, "the root was fetched on its own");
  // Its replies follow it in order.
  const bodies = await thread.locator("article.msg .md").allTextContents();
  assert.equal(bodies[0], root.body);
  assert.deepEqual(bodies.slice(1, 4), ["Reply 1 in the thread", "Reply 2 in the thread", "Reply 3 in the thread"]);
});

test("screenshots of the conversation, a thread beside it, and the narrow layout", async () => {
  for (const theme of ["light", "dark"]) {
    for (const [name, width] of [
      ["wide", 1280],
      ["narrow", 390],
    ]) {
      await page.close();
      page = await browser.newPage();
      await page.setViewportSize({ width, height: 800 });
      await page.emulateMedia({ colorScheme: theme });
      await control("POST", "reset");
      await openShell();
      if (name === "narrow") await sidebar().getByRole("button", { name: "Vek" }).first().click();
      await page.getByRole("region", { name: "Conversation with Vek" }).waitFor();
      await rows().last().waitFor();
      await lookAt(page, `conversation-${theme}-${name}`);
      // A download that fails says so in a toast.
      await control("POST", "failures", { status: 404, method: "GET", path: "/app-api/v1/artifacts/*" });
      // The answer with files is further up than the rows drawn at the bottom.
      await (await scrollUpTo(pane(), pane().locator(".file-tile"))).first().click();
      await page.locator(".toast-error").waitFor();
      await lookAt(page, `toast-${theme}-${name}`);
      await page.getByRole("button", { name: "Dismiss" }).click();
      if (name === "narrow") await page.getByRole("button", { name: "Back to conversations" }).click();
      await openChannel("general", GENERAL);
      const chooser = page.waitForEvent("filechooser");
      await page.getByRole("button", { name: "Attach files" }).click();
      await (await chooser).setFiles([
        { name: "plan.txt", mimeType: "text/plain", buffer: Buffer.from("the plan") },
        { name: "Launch review deck, final version for the board.pptx", mimeType: "application/vnd.ms-powerpoint", buffer: Buffer.from("deck") },
      ]);
      await field("Message #general").pressSequentially("Ask @");
      await page.getByRole("listbox", { name: "Mention someone" }).waitFor();
      await lookAt(page, `composer-mention-${theme}-${name}`);
      await field("Message #general").fill("");
      const drag = (type) =>
        pane().evaluate((section, type) => {
          const data = new DataTransfer();
          data.items.add(new File(["a,b"], "numbers.csv", { type: "text/csv" }));
          section.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
        }, type);
      await drag("dragenter");
      await pane().locator(".drop-overlay").waitFor();
      await lookAt(page, `drop-${theme}-${name}`);
      await drag("dragleave");
      await pane().getByRole("button", { name: "1 reply" }).click();
      await page.getByRole("complementary", { name: "Thread" }).locator("article.msg-root").waitFor();
      await lookAt(page, `thread-${theme}-${name}`);
      // Scrolled up in a long channel, the way back down.
      await page.keyboard.press("Escape");
      await page.getByRole("complementary", { name: "Thread" }).waitFor({ state: "detached" });
      if (name === "narrow") {
        await page.getByRole("button", { name: "Back to conversations" }).click();
        await sidebar().waitFor();
      }
      await openChannel("random", RANDOM);
      await pane().getByRole("log").evaluate((el) => el.scrollTo({ top: 0 }));
      await page.locator("button.jump-latest").waitFor();
      await lookAt(page, `jump-${theme}-${name}`);
    }
  }
});

test("a file sent: the pending message shows at once with its tile, and the composer says it is sending", async () => {
  await openShell();
  await openChannel("general", GENERAL);
  const held = await holdPosts();
  const chooser = page.waitForEvent("filechooser");
  await pane().getByRole("button", { name: "Attach files" }).click();
  await (await chooser).setFiles([{ name: "launch-plan.pdf", mimeType: "application/pdf", buffer: Buffer.from("%PDF plan") }]);
  await field("Message #general").pressSequentially("The plan for the launch");
  await field("Message #general").press("Enter");
  await held.waiting();
  const pending = pane().locator("article.msg.is-sending", { hasText: "The plan for the launch" });
  await pending.locator(".file-tile", { hasText: "launch-plan.pdf" }).waitFor();
  assert.equal(await pane().locator(".composer-hint").textContent(), "Sending...");
  assert.equal(await pane().locator(".composer.is-sending").count(), 1);
  // The pending copy says it is sending, in words and to assistive technology, at full contrast.
  assert.match(await pending.getAttribute("aria-label"), /, sending$/);
  assert.equal(await pending.locator(".msg-sending").textContent(), "Sending");
  for (const [theme, width] of [["light", 1280], ["dark", 1280], ["light", 400], ["dark", 400]]) {
    await page.evaluate((theme) => document.documentElement.setAttribute("data-theme", theme), theme);
    await page.setViewportSize({ width, height: 800 });
    await pending.scrollIntoViewIfNeeded();
    await lookAt(page, `composer-sending-${theme}-${width}`);
  }

  await held.release();
  const sent = pane().locator("article.msg:not(.is-sending)", { hasText: "The plan for the launch" });
  await sent.getByRole("button", { name: /^Download launch-plan\.pdf/ }).waitFor();
  await pending.waitFor({ state: "detached" });
  assert.equal(await pane().locator(".composer-hint").textContent(), "");
});

test("sends that fail after the person moved on: a toast says so, and both texts are back on return", async () => {
  await openShell();
  await openChannel("general", GENERAL);
  const held = await holdPosts();
  await control("POST", "failures", { method: "POST", path: GENERAL_POSTS, status: 500, count: 2 });
  const box = field("Message #general");
  await box.pressSequentially("Moving the review to Friday");
  await box.press("Enter");
  await box.pressSequentially("and the demo with it");
  await box.press("Enter");
  await held.waiting();
  await openDm();
  await held.release();
  const toast = page.locator(".toast-error", { hasText: "Your message in #general was not sent." });
  await toast.waitFor();
  assert.equal(
    await toast.locator(".toast-text").textContent(),
    "Your message in #general was not sent. It is back in the message box there.",
  );
  assert.equal(await field("Message Vek").inputValue(), "");

  await openChannel("general");
  await waitFor(async () => (await box.inputValue()) === "Moving the review to Friday\n\nand the demo with it", {
    what: "both texts back in the order sent",
  });
  assert.equal(await notice().textContent(), "Vek's server had a problem. Try again in a moment.");
  assert.equal(await pane().locator("article.msg.is-sending").count(), 0);
  await lookAt(page, "composer-text-back");
});

test("a session the service refuses mid-send: the same user's next sign-in finds each text, another user none", async () => {
  await openShell("ben@northwind.example");
  await openChannel("general", GENERAL);
  const held = await holdPosts();
  // The service was restarted: it knows the token no more.
  await control("POST", "failures", { method: "POST", path: GENERAL_POSTS, status: 401, body: { error: "unauthorized" } });
  await field("Message #general").pressSequentially("Numbers for the board are in");
  await field("Message #general").press("Enter");
  await held.waiting();
  await openDm();
  await field("Message Vek").pressSequentially("Draft the board summary");
  await held.release();

  await signInByCode("ben@northwind.example");
  await page.getByRole("region", { name: "Conversation with Vek" }).waitFor();
  await waitFor(async () => (await field("Message Vek").inputValue()) === "Draft the board summary", {
    what: "the DM's text back",
  });
  await openChannel("general");
  await waitFor(async () => (await field("Message #general").inputValue()) === "Numbers for the board are in", {
    what: "the refused send back",
  });
  assert.equal(await notice().textContent(), "That did not send. Try again.");

  await signOut();
  await signInByCode("ada@northwind.example", "Northwind Studio");
  await page.getByRole("region", { name: "Conversation with Vek" }).waitFor();
  assert.equal(await field("Message Vek").inputValue(), "");
  await openChannel("general");
  assert.equal(await field("Message #general").inputValue(), "");
  assert.equal(await notice().count(), 0);
});
