// Talking to Vek in Chromium against the stand-in: the DM with the optimistic copy, the on-it row, the
// working card and the answer; a channel with the mention menu, a thread and its reply count; files
// through the picker and a drop; the long channel's older pages and the jump back down. Screenshots of
// the conversation, a thread beside it and the narrow layout, in both themes, in e2e/out/screenshots/.
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, test } from "node:test";
import { control, launchBrowser, openSignedIn, requests, SERVICE_URL, subscribedTo, waitFor } from "./harness.mjs";
import { lookAt } from "./looks.mjs";

const GENERAL = 102;
const RANDOM = 105;
const BEN = 12;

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
const pane = () => page.locator("section.pane-conversation");
const rows = () => pane().locator("article.msg");
const field = (name) => page.getByRole("textbox", { name });
async function openShell() {
  await openSignedIn(page);
  await sidebar().waitFor();
  await page.locator(".conn-dot.conn-open").waitFor();
  await page.bringToFront();
}

async function openChannel(name, id) {
  await sidebar().getByRole("button", { name }).click();
  await page.getByRole("region", { name: `#${name}` }).waitFor();
  await subscribedTo(id);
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
  await pane().locator("article.kind-answer", { hasText: "sum up the launch notes" }).waitFor();

  await question.hover();
  await question.getByRole("button", { name: "Reply in thread" }).click();
  const thread = page.getByRole("complementary", { name: "Thread" });
  await thread.waitFor();
  assert.ok(await question.evaluate((el) => el.classList.contains("is-thread-open")));
  await thread.locator("article.msg-root", { hasText: "sum up the launch notes" }).waitFor();
  const reply = field("Reply in thread");
  assert.equal(await reply.getAttribute("placeholder"), "Reply");
  await reply.pressSequentially("and the open questions too");
  await reply.press("Enter");
  await thread.locator("article.kind-answer", { hasText: "and the open questions too" }).waitFor();
  assert.equal(await reply.getAttribute("placeholder"), "Reply, or tell Vek more");
  // The reply, Vek's working card and his answer.
  await question.getByRole("button", { name: /^3 replies/ }).waitFor();
  assert.equal(await thread.locator(".thread-count").textContent(), "3 replies");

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

test("the long channel: older pages load near the top with the view kept in place; news while scrolled up", async () => {
  await openShell();
  await openChannel("random", RANDOM);
  await waitFor(async () => (await rows().count()) >= 50, { what: "the newest page" });
  const scroller = pane().getByRole("log");
  // Scrolled near the top, the row nearest the top of the view and where it stands, taken in the same
  // task as the scroll, so before the older page can come.
  const scrollNearTop = () =>
    scroller.evaluate((el) => {
      el.scrollTo({ top: 300 });
      const top = el.getBoundingClientRect().top;
      const row = [...el.querySelectorAll("article.msg")].find((r) => r.getBoundingClientRect().bottom > top + 60);
      return { id: row.dataset.id, top: row.getBoundingClientRect().top, count: el.querySelectorAll("article.msg").length };
    });
  const count = () => scroller.evaluate((el) => el.querySelectorAll("article.msg").length);
  for (let round = 0; round < 2; round++) {
    const before = await scrollNearTop();
    await waitFor(async () => (await count()) > before.count, { what: "an older page" });
    const afterLoad = await page.evaluate(
      ([id]) => document.querySelector(`article[data-id="${id}"]`).getBoundingClientRect().top,
      [before.id],
    );
    assert.ok(Math.abs(afterLoad - before.top) <= 1, `row ${before.id} moved from ${before.top} to ${afterLoad}`);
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
  const distance = await scroller.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);
  assert.ok(distance < 48, `still ${distance} px above the bottom`);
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
  await thread.locator("article.msg-root", { hasText: root.body }).waitFor();
  const fetched = await requests((r) => r.path === `/app-api/v1/conversations/${RANDOM}/messages` && r.query === `?before=${root.id + 1}`);
  assert.equal(fetched.length, 1, "the root was fetched on its own");
  // Its replies follow it in order, the newest at the end.
  const bodies = await thread.locator("article.msg .md").allTextContents();
  assert.equal(bodies[0], root.body);
  assert.equal(bodies.at(-1), "Reply 60 in the thread");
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
      await pane().locator(".file-tile").first().click();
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
