// Talking to Vek inside the real host, through the keyboard and clicks of WebDriver: the DM with the
// optimistic copy, Vek's working card and his answer; a channel with @Vek from the mention menu, a thread
// on the message and the reply count that follows it; a message that breaks the Markdown library among the
// channel's others; heavy messages arriving while the window keeps answering, a changelog among them folded
// and then whole; two files through the file input; the long channel's older pages kept in place, a message
// arriving while scrolled up, and the jump back down.
import assert from "node:assert/strict";
import { mkdir, rm, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By, Key } from "selenium-webdriver";

import { env, restoreSignedIn, startHost, startStandIn, waitFor } from "./harness.mjs";

const GENERAL = 102;
const RANDOM = 105;
const BEN = 12;

describe("talking to Vek in the host", () => {
  let service;
  let host;
  before(async () => {
    service = await startStandIn();
    await service.control("POST", "reset");
    await rm(path.join(process.env.XDG_DATA_HOME, env.appId, "session.json"), { force: true });
    host = await startHost();
    await restoreSignedIn(host, service);
  });
  after(async () => {
    await host?.quit();
    await service?.stop();
  });

  const $ = (css) => host.driver.findElement(By.css(css));
  const seen = (css, what = css) =>
    waitFor(async () => (await host.driver.findElements(By.css(css))).length > 0, { what });
  const textOf = (css) => host.driver.executeScript("return document.querySelector(arguments[0])?.textContent ?? null", css);
  // Whether a row of the pane holds the text: read in the page, so a row that goes away is no error.
  const rowWith = (pane, text, kind = "") =>
    host.driver.executeScript(
      `return [...document.querySelectorAll(arguments[0] + " article.msg" + arguments[2])]
         .some((row) => row.textContent.includes(arguments[1]));`,
      pane, text, kind);
  const waitRow = (pane, text, kind, what) => waitFor(() => rowWith(pane, text, kind), { what, timeout: 15000 });
  const subscribed = (id) => waitFor(async () => (await service.control("GET", "cable")).connections.some((c) =>
    c.subscriptions.some((s) => JSON.parse(s).conversation_id === String(id))), { what: `the subscription of ${id}` });
  async function openChannel(name, id) {
    const entry = By.xpath(
      `//nav[@aria-label="Conversations"]//button[.//span[contains(@class,"nav-label") and text()="${name}"]]`);
    await waitFor(async () => (await host.driver.findElements(entry)).length > 0, { what: `the entry of #${name}` });
    await host.driver.findElement(entry).click();
    await seen(`section.pane-conversation[aria-label="#${name}"]`, `#${name}`);
    await subscribed(id);
  }

  test("the DM: the copy at once, then Vek's working card, then his answer", async () => {
    await service.control("POST", "assistant", { delay_ms: 800 });
    await seen('section[aria-label="Conversation with Vek"] article.msg', "the conversation with Vek");
    await host.driver.executeScript(`
      window.__sawSending = false;
      new MutationObserver(() => {
        if ([...document.querySelectorAll("article.msg.is-sending")].some((a) => a.textContent.includes("numbers for Friday")))
          window.__sawSending = true;
      }).observe(document.body, { subtree: true, childList: true });`);
    const box = await $('textarea[aria-label="Message Vek"]');
    await box.click();
    await box.sendKeys("What are the numbers for Friday?", Key.ENTER);
    assert.equal(await box.getAttribute("value"), "");
    await waitFor(() => host.driver.executeScript("return window.__sawSending"), { what: "the optimistic copy" });
    await waitFor(() => textOf(".pane-conversation .working-title"), { what: "Vek on it or at work" });
    await waitRow(".pane-conversation", "", ".kind-working", "the working card");
    await waitRow(".pane-conversation", 'Here is what I found about "What are the numbers for Friday?"', ".kind-answer", "the answer");
    assert.equal(await host.driver.executeScript("return document.querySelectorAll('article.is-sending, article.is-local').length"), 0);
    await service.control("POST", "assistant", { delay_ms: 300 });
  });

  test("a channel: @Vek from the menu, a thread on the message, a reply there, and the count follows", async () => {
    await openChannel("general", GENERAL);
    const box = await $('textarea[aria-label="Message #general"]');
    await box.click();
    await box.sendKeys("@");
    await seen('ul.mention-menu[aria-label="Mention someone"] li.is-active', "the mention menu");
    assert.equal(await textOf("ul.mention-menu li.is-active .mention-name"), "Vek");
    await box.sendKeys(Key.ENTER);
    assert.equal(await box.getAttribute("value"), "@Vek ");
    await box.sendKeys("what is on the launch list?", Key.ENTER);
    await waitRow(".pane-conversation", 'found about "@Vek what is on the launch list?"', ".kind-answer", "the answer in #general");

    const question = await waitFor(async () => {
      for (const row of await host.driver.findElements(By.css(".pane-conversation article.msg-person"))) {
        if ((await row.getText()).includes("@Vek what is on the launch list?")) return row;
      }
      return null;
    }, { what: "the question's row" });
    // Vek shows his progress in the question's thread.
    await waitFor(async () => (await question.getText()).includes("1 reply"), { what: "the progress card in the thread" });
    await question.findElement(By.css("button.thread-link")).click();
    await seen('aside.pane-thread article.msg-root', "the thread with its root");
    const reply = await $('textarea[aria-label="Reply in thread"]');
    // His progress card already stands in the thread.
    assert.equal(await reply.getAttribute("placeholder"), "Reply, or tell Vek more");
    await reply.click();
    await reply.sendKeys("and who owns each item?", Key.ENTER);
    await waitRow("aside.pane-thread", 'found about "and who owns each item?"', ".kind-answer", "Vek's answer in the thread");
    assert.equal(await reply.getAttribute("placeholder"), "Reply, or tell Vek more");
    // Vek's first working card, the reply, his working card for it and his answer count on the message.
    await waitFor(async () => (await question.getText()).includes("4 replies"), { what: "the reply count in the channel" });
    assert.equal(await textOf("aside.pane-thread .thread-count"), "4 replies");
    await $('button[aria-label="Close thread"]').click();
    await waitFor(async () => (await host.driver.findElements(By.css("aside.pane-thread"))).length === 0, { what: "the thread closed" });
  });

  test("a channel keeps its rows around a message that breaks the Markdown library, and shows the next", async () => {
    await openChannel("general", GENERAL);
    const post = (body) => service.control("POST", "messages", { conversation_id: GENERAL, author_id: BEN, body });
    const row = (id) => `.pane-conversation article.msg[data-id="${id}"]`;
    const before = await post("Before the long one.");
    await seen(row(before.id), "the message before");
    // Thousands of nested strikethroughs: the library alone takes seconds over them, then overflows the stack.
    const breaker = `${"~~a ".repeat(2000)}x${" a~~".repeat(2000)}`;
    const long = await post(breaker);
    const next = await post("And *after* it.");
    await seen(`${row(next.id)} strong`, "the next message");
    // Parsed off the script thread: it shows as plain text, or with its marks drawn at most 16 deep.
    const read = () => host.driver.executeScript(
      `const row = (id) => document.querySelector(\`.pane-conversation article.msg[data-id="\${id}"]\`);
       const body = row(arguments[1]).querySelector(".md");
       let depth = 0;
       for (let e = body?.querySelector("del:not(:has(del))"); e && e !== body; e = e.parentElement) depth += e.matches("del");
       return {
         before: row(arguments[0]).querySelector(".md").textContent,
         long: body && !body.matches("[aria-busy]") ? body.textContent.replace(/\\s+/g, " ") : null,
         depth,
       };`,
      before.id, long.id);
    await waitFor(async () => (await read()).long !== null, { what: "the long message's start drawn", timeout: 30000 });
    // It shows folded to its start: the reader asks for the rest.
    await $(`${row(long.id)} button.md-fold-toggle`).click();
    await waitFor(async () => (await textOf(`${row(long.id)} button.md-fold-toggle`)) === "Show less", { what: "unfolded" });
    await waitFor(async () => (await read()).long?.replace(/[~ ]/g, "").length === breaker.replace(/[~ ]/g, "").length,
      { what: "the whole long message drawn", timeout: 30000 });
    const shown = await read();
    assert.equal(shown.before, "Before the long one.");
    assert.equal(shown.long.replace(/[~ ]/g, ""), breaker.replace(/[~ ]/g, ""));
    assert.ok(shown.depth <= 16, `drawn ${shown.depth} deep`);
    assert.ok(await rowWith(".pane-conversation", "Morning all."), "the channel's earlier messages stay");
  });

  test("a channel that receives heavy messages keeps answering and draws a changelog as Markdown", async () => {
    await openChannel("general", GENERAL);
    // The reader is at the newest message as these come (an earlier test left the view on a message it
    // unfolded), so the view follows them.
    await host.driver.executeScript(
      'const log = document.querySelector(".pane-conversation .msg-scroll"); log.scrollTop = log.scrollHeight;');
    const post = (body) => service.control("POST", "messages", { conversation_id: GENERAL, author_id: BEN, body });
    const release = (i) =>
      `## v2.${10 - i}.0\n\n### Fixed\n\n` +
      Array.from({ length: 8 }, (_, k) => `- **uploads** retry \`${k}\` ([#${100 * i + k}](https://git.example.org/pull/${100 * i + k}))\n`).join("");
    const changelog = Array.from({ length: 10 }, (_, i) => release(i)).join("\n");
    const shapes = [
      `| h |\n|---|\n${`${"| c ".repeat(220)}|\n`.repeat(20)}`,
      "การประชุมครั้งนี้จะพูดถึงแผนงานของไตรมาสหน้า".repeat(400),
      `| # | link |\n|--:|---|\n${Array.from({ length: 100 }, (_, i) => `| ${i} | [#${i}](https://example.org/${i}) |\n`).join("")}`,
      "[".repeat(20000) + "](x)",
      "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ".repeat(180),
    ];
    for (const body of shapes) await post(body);
    const log = await post(changelog);
    // Typing still reaches the composer while they are parsed and drawn.
    const box = await $('textarea[aria-label="Message #general"]');
    await box.click();
    await box.sendKeys("still here");
    await waitFor(async () => (await box.getAttribute("value")) === "still here", { what: "the typed text" });
    // Folded to its start, then whole once the reader asks for the rest.
    const fold = `.pane-conversation article.msg[data-id="${log.id}"] button.md-fold-toggle`;
    await seen(fold, "the changelog folded");
    await $(fold).click();
    const drawn = () => host.driver.executeScript(
      `const body = document.querySelector('.pane-conversation article.msg[data-id="' + arguments[0] + '"] .md');
       return body && !body.matches("[aria-busy], .is-folded")
         ? { headings: body.querySelectorAll("h2").length, links: body.querySelectorAll("li a").length,
             plain: body.querySelectorAll(".md-plain").length }
         : null;`, log.id);
    const whole = await waitFor(drawn, { what: "the changelog drawn", timeout: 30000 });
    assert.deepEqual(whole, { headings: 10, links: 80, plain: 0 });
    await box.clear();
  });

  test("two files through the file input go with the message", async () => {
    await openChannel("general", GENERAL);
    const dir = path.join(env.runDir, "attach");
    await mkdir(dir, { recursive: true });
    const contents = { "agenda.txt": "1. launch\n2. support\n", "budget.csv": "item,cost\nads,100\n" };
    const files = Object.keys(contents).map((name) => path.join(dir, name));
    for (const [name, text] of Object.entries(contents)) await writeFile(path.join(dir, name), text);
    const picker = await $('.pane-conversation input[type="file"]');
    await picker.sendKeys(files.join("\n"));
    await waitFor(async () => (await host.driver.executeScript(
      "return [...document.querySelectorAll('.pane-conversation .chip-name')].map((c) => c.textContent).join()")) === "agenda.txt,budget.csv",
    { what: "two chips" });
    await $('.pane-conversation button[aria-label="Send"]').click();
    await waitFor(async () => {
      const names = await host.driver.executeScript(
        `const rows = [...document.querySelectorAll(".pane-conversation article.msg")];
         return rows.at(-1)?.querySelectorAll(".file-name").length === 2 && !rows.at(-1).classList.contains("is-sending")
           ? [...rows.at(-1).querySelectorAll(".file-name")].map((n) => n.textContent).join() : null;`);
      return names === "agenda.txt,budget.csv";
    }, { what: "the message with its two files" });
    const posts = (await service.requests()).filter((r) => r.method === "POST" && r.path === `/app-api/v1/conversations/${GENERAL}/messages`);
    assert.deepEqual(posts.at(-1).form.filter((p) => p.filename).map((p) => [p.filename, p.size]), Object.entries(contents).map(([name, text]) => [name, text.length]));
  });

  test("the long channel: older pages in place near the top, news while scrolled up, and the jump down", async () => {
    await openChannel("random", RANDOM);
    await seen(".pane-conversation [role=log]:not([aria-busy])", "the rows drawn");
    const scrollHeight = () => host.driver.executeScript("return document.querySelector('.pane-conversation [role=log]').scrollHeight");
    for (let round = 0; round < 2; round++) {
      // The older page is held while the reader looks at the rows near the top, then comes in front of them.
      await service.control("POST", "holds", { method: "GET", path: `/app-api/v1/conversations/${RANDOM}/messages`, count: 1 });
      const height = await scrollHeight();
      await host.driver.executeScript("document.querySelector('.pane-conversation [role=log]').scrollTo({ top: 300 })");
      await waitFor(async () => (await service.control("GET", "holds")).waiting.length === 1, { what: "an older page asked for" });
      await host.driver.executeAsyncScript("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))");
      const before = await host.driver.executeScript(`
        const log = document.querySelector(".pane-conversation [role=log]");
        const top = log.getBoundingClientRect().top;
        const row = [...log.querySelectorAll("article.msg")].find((r) => r.getBoundingClientRect().bottom > top + 40);
        return { id: row.dataset.id, top: row.getBoundingClientRect().top };`);
      await service.control("POST", "holds/release");
      await waitFor(async () => (await scrollHeight()) > height, { what: "an older page above" });
      await host.driver.executeAsyncScript("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))");
      const top = await host.driver.executeScript(
        "return document.querySelector(`article[data-id='${arguments[0]}']`).getBoundingClientRect().top", before.id);
      assert.ok(Math.abs(top - before.top) <= 1, `row ${before.id} moved from ${before.top} to ${top}`);
    }
    await seen("button.jump-latest", "the jump button");
    await service.control("POST", "messages", { conversation_id: RANDOM, author_id: BEN, body: "Cake in the kitchen." });
    await waitFor(async () => (await textOf("button.jump-latest")) === "1 new message", { what: "1 new message" });
    await $("button.jump-latest").click();
    await waitFor(async () => (await host.driver.findElements(By.css("button.jump-latest"))).length === 0, { what: "the jump down" });
    // The button goes once the view is near the bottom; the smooth scroll then runs on to the end.
    await waitFor(async () => (await host.driver.executeScript(
      "const log = document.querySelector('.pane-conversation [role=log]'); return log.scrollHeight - log.scrollTop - log.clientHeight;")) < 48,
    { what: "the bottom of the channel" });
    assert.ok(await rowWith(".pane-conversation", "Cake in the kitchen."));
  });
});
