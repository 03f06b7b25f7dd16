// Shared helpers of the browser tests: Debian's Chromium through playwright-core, the stand-in's
// controls, and bounded waits. run-browser.sh sets the addresses.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

export const WEB_URL = process.env.E2E_WEB_URL ?? "http://127.0.0.1:4173";
export const SERVICE_URL = process.env.E2E_SERVICE_URL ?? "http://127.0.0.1:8787";
export const STAGING_URL = process.env.E2E_STAGING_URL ?? "http://127.0.0.1:8788";
export const TOKEN_KEY = "vek.dev.session";

// The waits are written for an idle machine; CI may run them on two busy processors, so each gives up only
// after this many times its time.
export const PATIENCE = 4;

// One browser per test file, a fresh profile each time.
export async function launchBrowser() {
  const profile = await mkdtemp(join(tmpdir(), "vantle-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
    viewport: { width: 1280, height: 800 },
  });
  context.setDefaultTimeout(10_000 * PATIENCE);
  return {
    context,
    async newPage() {
      const page = await context.newPage();
      page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
      return page;
    },
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// The stand-ins serve their controls only with the secret run-browser.sh made for this run.
const CONTROL_SECRET = process.env.VANTLE_CONTROL_SECRET ?? "";
export const controlHeaders = { "X-Control-Secret": CONTROL_SECRET };

export async function control(method, path, body, base = SERVICE_URL) {
  const res = await fetch(`${base}/__control/${path}`, {
    method,
    headers: { ...controlHeaders, ...(body === undefined ? {} : { "Content-Type": "application/json" }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`control ${method} ${path}: ${res.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

export const requests = async (filter = () => true) => (await control("GET", "requests")).filter(filter);

// A session minted by the stand-in, stored where the plain-browser client keeps its token.
export async function openSignedIn(page, { email = "ada@northwind.example", workspace_id = 1, token } = {}) {
  const auth = await control("POST", "sessions", { email, workspace_id, token });
  await page.goto(WEB_URL);
  await page.evaluate(([key, token]) => sessionStorage.setItem(key, token), [TOKEN_KEY, auth.token]);
  await page.reload();
  return auth;
}

export async function waitFor(check, { timeoutMs = 10_000, intervalMs = 100, what = "condition" } = {}) {
  const deadline = Date.now() + timeoutMs * PATIENCE;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, intervalMs));
  }
}

/**
 * Scrolls the pane's log up a view at a time, as a reader goes up, until `target` is on the page: a timeline
 * draws only the rows near its view.
 */
export async function scrollUpTo(pane, target) {
  const log = pane.getByRole("log");
  for (let up = 0; up < 30 && (await target.count()) === 0; up++) {
    await log.evaluate((el) => (el.scrollTop -= el.clientHeight * 0.8));
    await log.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  }
  return target;
}

// The socket is subscribed to the conversation, so what the stand-in sends there now reaches the page.
export const subscribedTo = (id) =>
  waitFor(
    async () =>
      (await control("GET", "cable")).connections.some((c) =>
        c.subscriptions.some((s) => JSON.parse(s).conversation_id === String(id)),
      ),
    { what: `the subscription of ${id}` },
  );

/** The names Chromium's accessibility tree gives the elements of `role` now: what a screen reader reads. */
export async function accessibleNames(page, role) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { nodes } = await cdp.send("Accessibility.getFullAXTree");
    return nodes.filter((n) => !n.ignored && n.role?.value === role).map((n) => n.name?.value ?? "");
  } finally {
    await cdp.detach();
  }
}
