// The four ways in, the server choice and the code errors, in Chromium against the stand-ins;
// screenshots of the sign-in screens go to e2e/out/screenshots/ to be looked at.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { control, launchBrowser, requests, STAGING_URL, WEB_URL } from "./harness.mjs";
import { noteLiveRegions, regionOf } from "./liveRegions.mjs";
import { lookAt } from "./looks.mjs";

let browser;
let page;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser.close());
beforeEach(async () => {
  await control("POST", "reset");
  await control("POST", "reset", undefined, STAGING_URL);
  page = await browser.newPage();
  // The profile is shared by the tests: start each without a stored server choice or session.
  await page.goto(WEB_URL);
  await page.evaluate(() => {
    localStorage.clear();
    sessionStorage.clear();
  });
});

// The workspace window's sidebar names the workspace and who is signed in.
async function signedInAs(name, workspace) {
  const sidebar = page.getByRole("navigation", { name: /^(Conversations|Vantle)$/ });
  await sidebar.locator(".ws-title", { hasText: workspace }).waitFor();
  await sidebar.locator(".user-name", { hasText: name }).waitFor();
}
const box = (n) => page.getByRole("textbox", { name: `Digit ${n}` });
const codeFor = async (email, base) => (await control("GET", "codes", undefined, base))[email];

async function requestCode(email) {
  await page.getByLabel("Work email").fill(email);
  await page.getByRole("button", { name: "Email me a code" }).click();
  await page.getByRole("heading", { name: "Check your email" }).waitFor();
}

async function typeCode(code) {
  await box(1).focus();
  await page.keyboard.type(code);
}

test("sign in by e-mail code", async () => {
  await page.goto(WEB_URL);
  await requestCode("  ben@northwind.example ");
  await typeCode(await codeFor("ben@northwind.example"));
  await signedInAs("Ben Ortiz", "Northwind Studio");
  const [codeReq] = await requests((r) => r.path === "/app-api/v1/auth/code");
  assert.deepEqual(codeReq.body, { email: "ben@northwind.example" });
  const [verify] = await requests((r) => r.path === "/app-api/v1/auth/verify");
  assert.deepEqual(Object.keys(verify.body), ["email", "code", "device_name", "platform"]);
  assert.equal(verify.body.platform, "web");
  assert.equal(verify.authorization ?? null, null);
  await page.close();
});

test("create a workspace", async () => {
  await page.goto(WEB_URL);
  await page.getByRole("button", { name: "Create a workspace" }).click();
  const submit = page.getByRole("button", { name: "Email me a code" });
  await page.getByLabel("Work email").fill("nia@acme.example");
  await page.getByLabel("Your name").fill("Nia Cole");
  assert.equal(await submit.isDisabled(), true);
  await page.getByLabel("Workspace name").fill("  Acme Test ");
  await submit.click();
  await page.getByRole("heading", { name: "Check your email" }).waitFor();
  await typeCode(await codeFor("nia@acme.example"));
  await signedInAs("Nia Cole", "Acme Test");
  const [signUp] = await requests((r) => r.path === "/app-api/v1/auth/sign_up");
  assert.deepEqual(signUp.body, { email: "nia@acme.example", display_name: "Nia Cole", workspace_name: "Acme Test" });
  await page.close();
});

test("pick one of two workspaces after the 409", async () => {
  await page.goto(WEB_URL);
  await requestCode("ada@northwind.example");
  const code = await codeFor("ada@northwind.example");
  await typeCode(code);
  await page.getByRole("heading", { name: "Pick a workspace" }).waitFor();
  const choices = page.locator(".ws-choice");
  assert.deepEqual(await choices.allTextContents(), ["NNorthwind Studio", "HHarbor Labs"]);
  await page.getByRole("button", { name: "Harbor Labs" }).click();
  await signedInAs("Ada Park", "Harbor Labs");
  const verifies = await requests((r) => r.path === "/app-api/v1/auth/verify");
  assert.deepEqual(verifies.map((r) => [r.status, r.body.code, r.body.workspace_id]), [
    [409, code, undefined],
    [200, code, 2],
  ]);
  await page.close();
});

test("join by invite code", async () => {
  await page.goto(WEB_URL);
  await page.getByRole("button", { name: "I have an invite" }).click();
  const join = page.getByRole("button", { name: "Join" });
  await page.getByLabel("Invite code").fill(" JOIN42 ");
  await page.getByLabel("The email the invite went to").fill("fay@northwind.example");
  assert.equal(await join.isDisabled(), true);
  await page.getByLabel("Your name").fill("Fay Lind");
  await join.click();
  await signedInAs("Fay Lind", "Northwind Studio");
  const [accept] = await requests((r) => r.path === "/app-api/v1/invites/accept");
  assert.deepEqual(Object.keys(accept.body), ["code", "email", "display_name", "device_name"]);
  assert.equal(accept.body.code, "JOIN42");
  await page.close();
});

// The desktop host's page contract, played by the test: commands answered in the page, and links
// handed over the way the host delivers them.
function standInHost() {
  const data = {};
  const listeners = new Map();
  let next = 1;
  window.__VANTLE_HOST__ = {
    platform: "linux",
    async invoke(command, args = {}) {
      switch (command) {
        case "plugin:store|load":
          return 1;
        case "plugin:store|get":
          return [data[args.key] ?? null, args.key in data];
        case "plugin:store|set":
          data[args.key] = args.value;
          return null;
        case "plugin:store|delete":
          return delete data[args.key];
        case "plugin:store|save":
        case "plugin:deep-link|get_current":
          return null;
        case "plugin:opener|open_url":
          window.open(args.url, "_blank", "noopener,noreferrer");
          return null;
        default:
          throw `not granted: ${command}`;
      }
    },
    async listen(event, handler) {
      const id = next++;
      listeners.set(id, { event, handler });
      return () => listeners.delete(id);
    },
    __dispatch(event, payload) {
      for (const l of listeners.values()) if (l.event === event) l.handler({ event, payload });
    },
  };
}

test("sign in with Slack through the browser and the return link", async () => {
  await page.addInitScript(standInHost);
  await page.goto(WEB_URL);
  const appUrl = page.url();
  const startPage = browser.context.waitForEvent("response", (r) => r.url().includes("/api/auth/app/slack"));
  const slack = page.getByRole("button", { name: "Sign in with Slack" });
  // The regions are noted once the sign-in screen is on the page, not while the client starts.
  await slack.waitFor();
  await noteLiveRegions(page);
  await slack.click();
  await page.getByText("Finish in your browser. Vantle opens again when Slack is done.").waitFor();
  assert.equal(await regionOf(page, "Finish in your browser."), "noted", "said in a region there before");
  // The start page is a navigation of its own browsing context; the app's page stays where it is.
  const response = await startPage;
  assert.equal(response.request().isNavigationRequest(), true);
  assert.equal(response.status(), 302);
  assert.equal(page.url(), appUrl);
  const start = new URL(response.url());
  assert.deepEqual([...start.searchParams.keys()], ["code_challenge"]);
  assert.match(start.searchParams.get("code_challenge"), /^[A-Za-z0-9_-]{43}$/);
  const link = response.headers().location;
  assert.match(link, /^vantle:\/\/auth\/slack\?code=[A-Za-z0-9_-]+$/);

  await page.evaluate((url) => window.__VANTLE_HOST__.__dispatch("deep-link://new-url", [url]), link);
  await signedInAs("Ada Park", "Fjord");
  const [exchange] = await requests((r) => r.path === "/app-api/v1/auth/slack");
  assert.equal(exchange.status, 200);
  assert.deepEqual(Object.keys(exchange.body), ["code", "code_verifier", "device_name", "platform"]);
  assert.equal(exchange.body.platform, "linux");
  await page.close();
});

test("the staging server takes the next request", async () => {
  await page.goto(WEB_URL);
  await page.getByText("Advanced").click();
  await page.getByRole("radio", { name: /^Use staging/ }).check();
  await requestCode("ben@northwind.example");
  assert.equal((await requests((r) => r.path === "/app-api/v1/auth/code")).length, 0);
  const staged = (await control("GET", "requests", undefined, STAGING_URL)).filter((r) => r.path === "/app-api/v1/auth/code");
  assert.equal(staged.length, 1);

  // The choice is kept: after a reload the server choice opens on staging.
  await page.reload();
  assert.equal(await page.locator("details.onb-advanced").getAttribute("open"), "");
  assert.equal(await page.getByRole("radio", { name: /^Use staging/ }).isChecked(), true);
  await page.close();
});

test("a code answered by the server no longer chosen signs nobody in", async () => {
  await page.goto(WEB_URL);
  await requestCode("ben@northwind.example");
  let release = () => {};
  const held = new Promise((resolve) => (release = resolve));
  await page.route("**/app-api/v1/auth/verify", async (route) => {
    await held;
    await route.continue();
  });
  await noteLiveRegions(page);
  await typeCode(await codeFor("ben@northwind.example"));
  await page.getByText("Checking").waitFor();
  assert.equal(await regionOf(page, "Checking"), "noted", "said in a region there before");
  await page.getByText("Advanced").click();
  await page.getByRole("radio", { name: /^Use staging/ }).check();
  release();
  await page.getByRole("alert").getByText("Something went wrong. Try again.").waitFor();
  const [verify] = await requests((r) => r.path === "/app-api/v1/auth/verify");
  assert.equal(verify.status, 200, "the first server did answer with a session");
  assert.equal(await page.getByRole("heading", { name: "Check your email" }).count(), 1, "still on the code screen");
  assert.equal(await page.getByRole("navigation").count(), 0, "no workspace window");
  assert.equal(await page.evaluate(() => sessionStorage.getItem("vek.dev.session")), null);
  const staged = await control("GET", "requests", undefined, STAGING_URL);
  assert.deepEqual(staged.filter((r) => r.authorization || r.protocols), [], "staging saw no token");
  await page.close();
});

test("a wrong code shows its error and empties the boxes", async () => {
  await page.goto(WEB_URL);
  await requestCode("ben@northwind.example");
  await control("PUT", "codes", { email: "ben@northwind.example", code: "246810" });
  await typeCode("135791");
  await page.getByRole("alert").getByText("That code is not right. Check the email and try again.").waitFor();
  for (const n of [1, 2, 3, 4, 5, 6]) assert.equal(await box(n).inputValue(), "");
  await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Digit 1");
  await page.keyboard.type("246810");
  await page.locator(".shell").waitFor();
  await page.close();
});

// A 49-character address with a hyphen, and a longer one without any break opportunity.
const LONG_ADDRESSES = ["alexandra.konstantinopoulou-smith@northwind.co.uk",
  "alexandrakonstantinopoulousmithjones@northwindstudio.example"];

// The code screen for `email`, reached through sign-up (the stand-in knows no such address yet).
async function codeScreenFor(email) {
  await page.getByRole("button", { name: "Create a workspace" }).click();
  await page.getByLabel("Work email").fill(email);
  await page.getByLabel("Your name").fill("Alexandra Konstantinopoulou-Smith");
  await page.getByLabel("Workspace name").fill("Konstantinopoulou Architectural Partnership");
  await page.getByRole("button", { name: "Email me a code" }).click();
  await page.getByRole("heading", { name: "Check your email" }).waitFor();
}

// How far anything inside the card reaches past the card's own edge (0 when all of it stays inside).
const overflowOfCard = () =>
  page.evaluate(() => {
    const card = document.querySelector(".onb-card").getBoundingClientRect();
    let worst = 0;
    for (const el of document.querySelectorAll(".onb-card *")) {
      const r = el.getBoundingClientRect();
      if (r.width > 1) worst = Math.max(worst, r.right - card.right, card.left - r.left);
    }
    return worst;
  });

// The top of the line box of each given text within its element.
const lineTop = (locator, text) =>
  locator.evaluate((el, text) => {
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.textContent.indexOf(text);
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + text.length);
      return Math.round(range.getClientRects()[0].top);
    }
    return null;
  }, text);

test("long addresses stay inside the card; a spent link, separators and busy states look their part", async () => {
  for (const [width, height] of [[1280, 800], [400, 844]]) {
    await page.setViewportSize({ width, height });
    for (const email of LONG_ADDRESSES) {
      await control("POST", "reset");
      await page.goto(WEB_URL);
      await codeScreenFor(email);
      assert.ok((await overflowOfCard()) <= 0.5, `${email} at ${width}px runs out of the card`);

      // The spent resend link reads as plain text, not as a link.
      const resend = page.getByRole("button", { name: "Send a new code" });
      const live = await resend.evaluate((el) => [getComputedStyle(el).color, getComputedStyle(el).textDecorationLine]);
      await resend.click();
      const spent = page.getByRole("button", { name: "Sent another code" });
      assert.equal(await spent.isDisabled(), true);
      const [color, decoration] = await spent.evaluate((el) => [getComputedStyle(el).color, getComputedStyle(el).textDecorationLine]);
      assert.notEqual(color, live[0]);
      assert.equal(live[1], "underline");
      assert.equal(decoration, "none");
      // The dot stays with the link after it.
      const links = page.locator(".onb-form .onb-switch");
      assert.equal(await lineTop(links, "·"), await lineTop(links, "Sent another code"));
    }
  }

  // At 400px the sign-in screen's separator keeps to its link, and the help line ends with two words.
  await page.goto(WEB_URL);
  const sw = page.locator(".onb-form > .onb-switch");
  assert.equal(await lineTop(sw, "·"), await lineTop(sw, "I have an invite"));
  const help = page.locator(".onb-slack .field-help");
  assert.equal(await lineTop(help, "see"), await lineTop(help, "usage."));

  // A busy full-width button keeps its label where it was; the code check shows its spinner.
  await page.getByLabel("Work email").fill("ben@northwind.example");
  const submit = page.getByRole("button", { name: "Email me a code" });
  const labelLeft = () => submit.evaluate((el) => {
    const range = document.createRange();
    range.selectNodeContents(el);
    return range.getClientRects()[0].left;
  });
  const idle = await labelLeft();
  await control("POST", "delays", { delay_ms: 1500, method: "POST", path: "/app-api/v1/auth/code", count: 1 });
  await submit.click();
  await page.locator(".btn-lg.is-busy").waitFor();
  assert.ok(Math.abs((await labelLeft()) - idle) < 0.5, "the busy label moved");
  await page.getByRole("heading", { name: "Check your email" }).waitFor();
  await control("POST", "delays", { delay_ms: 1500, method: "POST", path: "/app-api/v1/auth/verify", count: 1 });
  await typeCode(await codeFor("ben@northwind.example"));
  await page.locator(".onb-checking .spinner").waitFor();
  // Read before the look: on a busy machine the screenshot and axe may outlast the held check.
  assert.equal((await page.locator(".onb-checking").textContent()).trim(), "Checking");
  await lookAt(page, "code-checking-light-narrow");
  await signedInAs("Ben Ortiz", "Northwind Studio");
  await page.close();
});

test("screenshots of the sign-in screens", async () => {
  const shot = (name) => lookAt(page, name);
  for (const theme of ["light", "dark"]) {
    for (const [width, height, size] of [
      [1280, 800, "wide"],
      [400, 844, "narrow"],
    ]) {
      await control("POST", "reset");
      await page.setViewportSize({ width, height });
      await page.goto(`${WEB_URL}/?theme=${theme}`);
      await page.getByRole("heading", { name: "Sign in to Vantle" }).waitFor();
      await page.evaluate(() => document.fonts.ready);
      await shot(`signin-${theme}-${size}`);
      await requestCode("ben@northwind.example");
      await page.keyboard.type("12");
      await shot(`code-${theme}-${size}`);
      await page.getByRole("button", { name: "Use a different email" }).click();
      await page.getByRole("button", { name: "I have an invite" }).click();
      await page.getByLabel("Invite code").focus();
      await shot(`join-${theme}-${size}`);
      await page.getByRole("button", { name: "Sign in instead" }).click();
      await page.getByRole("button", { name: "Create a workspace" }).click();
      await page.getByLabel("Workspace name").fill("Acme");
      await shot(`signup-${theme}-${size}`);
      await page.getByRole("button", { name: "Sign in", exact: true }).click();
      await page.locator(".onb-advanced summary").click();
      await codeScreenFor(LONG_ADDRESSES[1]);
      await page.getByRole("button", { name: "Send a new code" }).click();
      await shot(`code-long-address-${theme}-${size}`);
      await page.getByRole("button", { name: "Use a different email" }).click();
      await requestCode("ada@northwind.example");
      await typeCode(await codeFor("ada@northwind.example"));
      await page.getByRole("heading", { name: "Pick a workspace" }).waitFor();
      await shot(`workspaces-${theme}-${size}`);
    }
  }
  await page.close();
});
