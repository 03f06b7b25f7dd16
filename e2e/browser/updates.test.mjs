// The update banner and the user menu's update entry in Chromium, through a stand-in of the host's
// start-up script whose updater always has version 0.2.0 ready (fixtures/updates.ts); the real host's
// updates are tested by e2e/desktop/webclient_updates.test.mjs. Screenshots in both themes, wide and
// narrow, go to e2e/out/screenshots/.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { control, launchBrowser, SERVICE_URL, WEB_URL } from "./harness.mjs";
import { lookAt } from "./looks.mjs";

const FIXTURE = `${WEB_URL}/__fixtures/updates.html?server=${encodeURIComponent(SERVICE_URL)}`;

let browser;
let page;
before(async () => {
  browser = await launchBrowser();
  await control("POST", "reset");
});
after(() => browser.close());

// Opens the fixture in a tab of its own (so no earlier view is restored), signed out or signed in with a
// session the stand-in mints, in a window `width` wide.
async function open({ theme = "light", signedIn = false, width = 1280 } = {}) {
  await page?.close();
  page = await browser.newPage();
  await page.setViewportSize({ width, height: 800 });
  await page.goto(`${FIXTURE}&theme=${theme}`);
  const token = signedIn
    ? (await control("POST", "sessions", { email: "ada@northwind.example", workspace_id: 1 })).token
    : null;
  await page.evaluate((token) => {
    sessionStorage.setItem("fixture.store", JSON.stringify(token ? [["session_token", token]] : []));
  }, token);
  await page.reload();
  await page.evaluate(() => document.fonts.ready);
}

const banner = (scope) => page.locator(`${scope} .update-banner`);

test("the banner offers the restart on the sign-in screen and in the sidebar; Later hides it there alone", async () => {
  await open();
  await banner(".onb-update").getByRole("heading", { name: "Update ready" }).waitFor();
  assert.equal(await banner(".onb-update").locator("p").textContent(), "Restart Vantle to get version 0.2.0.");

  // On a narrow window it never hides the card's last controls: at the end of the page it stands under it.
  await open({ width: 400 });
  await banner(".onb-update").waitFor();
  await page.locator(".onboarding").evaluate((el) => el.scrollTo(0, el.scrollHeight));
  const card = await page.locator(".onb-card").boundingBox();
  const box = await banner(".onb-update").boundingBox();
  assert.ok(box.y >= card.y + card.height, `the banner (top ${box.y}) covers the card (bottom ${card.y + card.height})`);

  await open({ signedIn: true });
  const sidebar = banner(".sidebar");
  await sidebar.getByRole("heading", { name: "Update ready" }).waitFor();
  await sidebar.getByRole("button", { name: "Later" }).click();
  assert.equal(await sidebar.count(), 0);
  await page.locator(".user-btn").click();
  const menu = page.getByRole("menu");
  await menu.getByRole("menuitem", { name: "Restart to update to 0.2.0" }).waitFor();
  assert.equal(await menu.locator(".update-section .user-pop-server").first().textContent(), "Vantle 0.1.4");
});

test("screenshots of the update banners", async () => {
  const shot = (name) => lookAt(page, name);
  for (const theme of ["light", "dark"]) {
    for (const [width, size] of [
      [1280, "wide"],
      [400, "narrow"],
    ]) {
      await open({ theme, width });
      await banner(".onb-update").waitFor();
      await shot(`update-signin-${theme}-${size}`);
      await open({ theme, signedIn: true, width });
      await banner(".sidebar").waitFor();
      await shot(`update-sidebar-${theme}-${size}`);
      await page.locator(".user-btn").click();
      await page.getByRole("menuitem", { name: "Restart to update to 0.2.0" }).waitFor();
      await shot(`update-menu-${theme}-${size}`);
      await page.keyboard.press("Escape");
      if (size === "narrow") continue;
      // With text in the composer the restart waits for it.
      await page.getByRole("textbox", { name: "Message Vek" }).fill("Half a thought");
      await banner(".sidebar").getByRole("button", { name: "Restart" }).click();
      await banner(".sidebar").getByRole("heading", { name: "Restarting once your message is sent" }).waitFor();
      await shot(`update-waiting-${theme}-${size}`);
    }
  }
});
