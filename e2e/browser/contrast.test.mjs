// The contrast check (contrast.mjs) over the screens in both themes: the sign-in screens, the update
// banner and menu entry (through the updates fixture), the shell with its user menu, a conversation with
// its cards and a thread, the workspace pages and the meetings. Text under 4.5:1 (3:1 large), a field boundary or a
// focus indicator under 3:1 fails, with the pair of tokens named.
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, test } from "node:test";
import { contrastFailures, describeFailures } from "./contrast.mjs";
import { control, launchBrowser, openSignedIn, scrollUpTo, SERVICE_URL, WEB_URL } from "./harness.mjs";

const THEMES = ["light", "dark"];

let browser;
let page;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser.close());
// A tab each: a session left in one would be signed out by the next reset while another is restored.
beforeEach(async () => {
  page = await browser.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
});
afterEach(() => page.close());

const failures = [];
async function check(screen) {
  await page.evaluate(() => document.fonts.ready);
  for (const failure of await contrastFailures(page)) failures.push({ ...failure, screen });
}
const setTheme = (theme) => page.evaluate((theme) => document.documentElement.setAttribute("data-theme", theme), theme);
const sidebar = () => page.getByRole("navigation", { name: "Conversations" });

test("the sign-in screens", async () => {
  await control("POST", "reset");
  for (const theme of THEMES) {
    await page.goto(`${WEB_URL}/?theme=${theme}`);
    await page.getByRole("heading", { name: "Sign in to Vantle" }).waitFor();
    await page.locator(".onb-advanced summary").click();
    await check(`sign-in, ${theme}`);
    await page.getByRole("button", { name: "Create a workspace" }).click();
    await check(`create a workspace, ${theme}`);
    await page.getByRole("button", { name: "Sign in", exact: true }).click();
    await page.getByRole("button", { name: "I have an invite" }).click();
    await check(`join, ${theme}`);
    await page.getByRole("button", { name: "Sign in instead" }).click();
    await page.getByLabel("Work email").fill("ada@northwind.example");
    await page.getByRole("button", { name: "Email me a code" }).click();
    await page.getByRole("heading", { name: "Check your email" }).waitFor();
    await check(`code, ${theme}`);
    const code = (await control("GET", "codes"))["ada@northwind.example"];
    await page.getByRole("textbox", { name: "Digit 1" }).focus();
    await page.keyboard.type(code);
    await page.getByRole("heading", { name: "Pick a workspace" }).waitFor();
    await check(`workspace picker, ${theme}`);
  }
});

test("the update banner and menu entry", async () => {
  for (const theme of THEMES) {
    await page.goto(`${WEB_URL}/__fixtures/updates.html?theme=${theme}&server=${encodeURIComponent(SERVICE_URL)}`);
    await page.evaluate(() => sessionStorage.setItem("fixture.store", "[]"));
    await page.reload();
    await page.locator(".onb-update .update-banner").waitFor();
    await check(`update banner on sign-in, ${theme}`);
    const { token } = await control("POST", "sessions", { email: "ada@northwind.example", workspace_id: 1 });
    await page.evaluate((token) => sessionStorage.setItem("fixture.store", JSON.stringify([["session_token", token]])), token);
    await page.reload();
    await page.locator(".sidebar .update-banner").waitFor();
    await page.locator(".user-btn").click();
    await page.getByRole("menuitem", { name: "Restart to update to 0.2.0" }).waitFor();
    await check(`update banner and menu, ${theme}`);
  }
});

test("the shell, a conversation with its cards and a thread, and the workspace pages", async () => {
  await control("POST", "reset");
  await openSignedIn(page);
  await sidebar().waitFor();
  for (const theme of THEMES) {
    await setTheme(theme);
    await sidebar().getByRole("button", { name: "Vek" }).first().click();
    await page.locator(".msg").first().waitFor();
    // The offer is on the answer's card some rows up: the list draws only the rows near the view.
    const vek = page.getByRole("region", { name: "Conversation with Vek" });
    await (await scrollUpTo(vek, vek.getByRole("button", { name: /Rerun free/ }))).last().click();
    await page.locator(".rerun-box textarea").waitFor();
    await check(`conversation with Vek and the rerun box, ${theme}`);
    await sidebar().getByRole("button", { name: "general" }).click();
    await page.locator(".thread-link").first().click();
    await page.getByRole("complementary", { name: "Thread" }).locator(".msg").first().waitFor();
    await check(`channel with a thread, ${theme}`);
    await page.locator(".user-btn").click();
    await page.getByRole("menu").waitFor();
    await check(`user menu, ${theme}`);
    await page.keyboard.press("Escape");
    await sidebar().getByRole("button", { name: "Add a channel" }).click();
    await sidebar().getByRole("list", { name: "Channels you can join" }).waitFor();
    await check(`add a channel, ${theme}`);
    await page.keyboard.press("Escape");
    for (const [label, title] of [["Needs your go-ahead", /Needs your go-ahead/], ["Connections", "Connections"],
      ["Team", "Team"], ["Usage", "Usage"], ["Pages", "Pages"], ["Schedules", "Schedules"], ["Activity", "Activity"]]) {
      await sidebar().getByRole("button", { name: label }).first().click();
      await page.getByRole("region", { name: title }).locator(".page-body > *").first().waitFor();
      await check(`${label}, ${theme}`);
    }
  }
});

test("the meetings list, a meeting in progress and a finished one", async () => {
  await control("POST", "reset");
  await openSignedIn(page);
  await sidebar().waitFor();
  for (const theme of THEMES) {
    await setTheme(theme);
    await sidebar().getByRole("button", { name: "Meetings" }).click();
    const list = page.getByRole("list", { name: "Meetings" });
    await list.waitFor();
    await check(`meetings, ${theme}`);
    await list.getByRole("button", { name: /^Meeting, (Today|Yesterday) at/ }).click();
    await page.getByRole("region", { name: "Meeting in progress" }).waitFor();
    await check(`meeting in progress, ${theme}`);
    await page.getByRole("button", { name: "Back to meetings" }).click();
    await list.getByRole("button", { name: /Design review/ }).click();
    await page.getByRole("heading", { name: "Action items" }).waitFor();
    await check(`finished meeting, ${theme}`);
  }
});

test("no pair under its threshold", () => {
  const lines = failures.map((f) => `${f.screen}: ${describeFailures([f])}`);
  // One line per distinct failure, so a colour used in many places is listed once per screen.
  assert.deepEqual([...new Set(lines)], []);
});
