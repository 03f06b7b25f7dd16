// The theme switch, the narrow-window rules and reduced motion, as Chromium computes them.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { control, launchBrowser, WEB_URL } from "./harness.mjs";

const CREAM = "rgb(255, 248, 240)";
const ESPRESSO = "rgb(23, 17, 12)";

let browser;
let page;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser.close());
beforeEach(async () => {
  await control("POST", "reset");
  page = await browser.newPage();
  await page.goto(WEB_URL);
  await page.evaluate(() => localStorage.clear());
});

const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
const card = (prop) =>
  page.locator(".onb-card").evaluate((el, p) => getComputedStyle(el).getPropertyValue(p), prop);

test("the stored choice and the query parameter against a dark system", async () => {
  await page.emulateMedia({ colorScheme: "dark" });
  for (const [stored, query, expected] of [
    [null, "", ESPRESSO],
    ["light", "", CREAM],
    ["system", "", ESPRESSO],
    ["dark", "?theme=light", CREAM],
    ["light", "?theme=dark", ESPRESSO],
    ["light", "?theme=other", CREAM],
  ]) {
    await page.evaluate((v) => (v === null ? localStorage.removeItem("vek.theme") : localStorage.setItem("vek.theme", v)), stored);
    await page.goto(`${WEB_URL}/${query}`);
    await page.getByRole("heading", { name: "Sign in to Vantle" }).waitFor();
    assert.equal(await background(), expected, `stored ${stored}, query ${query}`);
    assert.equal(await page.evaluate(() => localStorage.getItem("vek.theme")), stored);
  }
  await page.emulateMedia({ colorScheme: "light" });
  await page.goto(`${WEB_URL}/?theme=dark`);
  assert.equal(await background(), ESPRESSO);
  assert.equal(await page.locator("html").getAttribute("class"), "platform-web");
  await page.close();
});

test("700 pixels and below is the narrow layout", async () => {
  for (const [width, radius, padding] of [
    [701, "26px", "28px 28px 20px"],
    [700, "22px", "22px 20px 16px"],
  ]) {
    await page.setViewportSize({ width, height: 800 });
    await page.goto(WEB_URL);
    assert.equal(await card("border-radius"), radius, `at ${width}px`);
    assert.equal(await card("padding"), padding, `at ${width}px`);
  }
  await page.close();
});

test("with reduced motion the busy spinner does not turn", async () => {
  // Hold the code request so the button stays busy.
  let release;
  await page.route("**/app-api/v1/auth/code", async (route) => {
    await new Promise((r) => (release = r));
    await route.continue();
  });
  for (const motion of ["no-preference", "reduce"]) {
    await page.emulateMedia({ reducedMotion: motion });
    await page.goto(WEB_URL);
    await page.getByLabel("Work email").fill("ben@northwind.example");
    const button = page.getByRole("button", { name: "Email me a code" });
    await button.click();
    await page.locator("button.is-busy").waitFor();
    const spin = await button.evaluate((el) => getComputedStyle(el, "::after").animationName);
    assert.equal(spin, motion === "reduce" ? "none" : "spin");
    assert.equal(await button.getAttribute("aria-busy"), "true");
    release();
    await page.getByRole("heading", { name: "Check your email" }).waitFor();
  }
  await page.close();
});

test("forced colours keep the selected item's and the count's colours and outline the surfaces", async () => {
  await page.goto(WEB_URL);
  await page.evaluate(() => {
    document.body.insertAdjacentHTML(
      "beforeend",
      '<div class="card" id="c"></div><div class="rows" id="r"></div><button class="nav-item is-active" id="n"></button>' +
        '<span class="unread-dot" id="u"></span><button class="nav-item" id="p"></button>',
    );
  });
  const look = () =>
    page.evaluate(() =>
      ["c", "r", "n", "u", "p"].map((id) => {
        const s = getComputedStyle(document.getElementById(id));
        return [id, s.borderTopWidth, s.forcedColorAdjust];
      }),
    );
  await page.emulateMedia({ forcedColors: "active" });
  assert.deepEqual(await look(), [
    ["c", "1px", "auto"],
    ["r", "1px", "auto"],
    ["n", "0px", "none"],
    ["u", "0px", "none"],
    ["p", "0px", "auto"],
  ]);
  await page.emulateMedia({ forcedColors: "none" });
  await page.close();
});
