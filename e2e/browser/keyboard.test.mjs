// The main road with the keyboard alone, in Chromium against the stand-in: sign in by e-mail code, open
// the conversation with Vek, send, open a message's thread in a channel and close it. No pointer is used.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { control, launchBrowser, WEB_URL } from "./harness.mjs";
import { lookAt } from "./looks.mjs";

let browser;
let page;
before(async () => {
  await control("POST", "reset");
  browser = await launchBrowser();
  page = await browser.newPage();
});
after(() => browser.close());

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
