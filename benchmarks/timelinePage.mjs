// What timeline_compare.mjs does in a client's page, as a person would: a fresh browser context signed in
// through the stand-in, the sidebar's entries clicked, keys typed into the composer, the log wheel-scrolled;
// and the waits for the rows in view to be final.
import { installProbe } from "./timelineProbe.mjs";

export const VIEWPORT = { width: 1280, height: 800 };
const TOKEN_KEY = "vek.dev.session";
// Rows are final once they have not changed for this long and this many frames (a blocked page makes no
// frames, so a long task cannot pass for a quiet second).
export const QUIET_MS = 1000;
const QUIET_FRAMES = 30;

// At most this long for ordinary rows to be final, and for heavy ones.
export const WAIT_MS = 60_000;
export const HEAVY_WAIT_MS = 120_000;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The client's page in a context of its own, the session stored where the client keeps it in a browser. */
export async function openClient(browser, client, token, { watchFromStart = false } = {}) {
  const context = await browser.newContext({ viewport: VIEWPORT });
  await context.addInitScript(installProbe, { token, tokenKey: TOKEN_KEY, watchFromStart });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(client.url);
  return { page, errors, close: () => context.close() };
}

export const sidebarEntry = (page, name) =>
  page.locator("nav .nav-item").filter({ has: page.locator(".nav-label").getByText(name, { exact: true }) });

/** The probe's figures from `from` to `to` (page time). */
export const figuresOf = (page, from, to) => page.evaluate(([a, b]) => window.__tl.figures(a, b), [from, to]);
/** Where a wait for final rows ended: at their last change, or (timed out) now. */
export const endOf = (status) => status.lastChange ?? status.now;

/** Waits until the rows watched are final; answers the probe's status, with timedOut. */
export async function waitFinal(page, timeoutMs, { quietMs = QUIET_MS, quietFrames = QUIET_FRAMES } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const s = await page.evaluate(() => window.__tl.status());
    const quiet = s.now - s.lastChange >= quietMs && s.framesSinceChange >= quietFrames;
    if (s.first !== null && quiet && s.pending === 0) return { ...s, timedOut: false };
    if (Date.now() > deadline) return { ...s, timedOut: true };
    await sleep(100);
  }
}

/** The shell shown: the entry `name` in the sidebar and the rows of the conversation it opened final. */
export async function shellShown(page, name, timeoutMs) {
  await sidebarEntry(page, name).waitFor({ timeout: timeoutMs });
  await page.evaluate(() => window.__tl.startWatch(null));
  await waitFinal(page, timeoutMs);
}

/** Clicks the sidebar entry `name` while watching `rows`; answers the click's page time. */
export async function clickEntry(page, name, rows) {
  await page.evaluate((r) => window.__tl.startWatch(r), rows);
  await sidebarEntry(page, name).click();
  return page.evaluate(() => window.__tl.clicks.at(-1));
}

/** A key every 50 ms into the composer (a letter, then its Backspace, so the field keeps its height). */
export async function startTyping(page) {
  await page.locator("textarea").first().click();
  const presses = [];
  let count = 0;
  const timer = setInterval(() => {
    presses.push(page.keyboard.press(count++ % 2 ? "Backspace" : "k").catch(() => {}));
  }, 50);
  return async () => {
    clearInterval(timer);
    await Promise.all(presses);
  };
}

/** Wheel-scrolls the log up, 100 px every 16 ms, until its top shows or `limitMs` has passed. */
export async function wheelUp(page, limitMs) {
  const box = await page.locator(".msg-scroll").first().boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const started = Date.now();
  const wheels = [];
  const timer = setInterval(() => wheels.push(page.mouse.wheel(0, -100).catch(() => {})), 16);
  let atTop = false;
  while (!atTop && Date.now() - started < limitMs) {
    await sleep(200);
    atTop = (await page.evaluate(() => window.__tl.status())).atTop;
  }
  clearInterval(timer);
  await Promise.all(wheels);
  return { atTop, ms: Date.now() - started };
}

/** The longest long task that started in [from, to] (page time); 0 when none. */
export const longestStartedIn = (page, from, to) =>
  page.evaluate(
    ([a, b]) => Math.max(0, ...window.__tl.longTasks.filter(([s]) => s >= a && s <= b).map(([, d]) => d)),
    [from, to],
  );

/** Steps through the log from its top to its bottom and answers what each row of `ids` showed in view. */
export async function inspectAll(page, ids, inspect, selector) {
  const wanted = new Set(ids.map(String));
  const shown = new Map();
  await page.evaluate(() => {
    document.querySelector(".msg-scroll").scrollTop = 0;
  });
  for (let step = 0; step < 400; step++) {
    await page.evaluate((r) => window.__tl.startWatch(r), [...wanted]);
    await waitFinal(page, 5000, { quietMs: 300, quietFrames: 10 });
    const inView = await page.evaluate(() => {
      const scroll = document.querySelector(".msg-scroll");
      const box = scroll.getBoundingClientRect();
      return [...scroll.querySelectorAll("article.msg")]
        .filter((row) => {
          const r = row.getBoundingClientRect();
          return r.bottom > box.top && r.top < box.bottom;
        })
        .map((row) => row.dataset.id);
    });
    for (const id of inView)
      if (wanted.has(id) && !shown.has(id)) shown.set(id, await page.evaluate(inspect, [id, selector]));
    const atBottom = await page.evaluate(() => {
      const scroll = document.querySelector(".msg-scroll");
      if (scroll.scrollTop + scroll.clientHeight >= scroll.scrollHeight - 1) return true;
      scroll.scrollTop += scroll.clientHeight * 0.7;
      return false;
    });
    if (atBottom || shown.size === wanted.size) break;
  }
  return shown;
}

/** In a trace: the task that received the realtime frame, and the page's script in it (ms). */
export function receivingTask(trace) {
  const events = trace.traceEvents ?? trace;
  const received = events.filter((e) => e.name === "WebSocketReceive");
  let best = null;
  for (const w of received) {
    const task = events.find(
      (e) => e.name === "RunTask" && e.tid === w.tid && e.pid === w.pid && e.ts <= w.ts && e.ts + e.dur >= w.ts,
    );
    if (!task) continue;
    const script = events
      .filter(
        (e) =>
          e.name === "FunctionCall" &&
          e.tid === task.tid &&
          e.pid === task.pid &&
          e.ts >= task.ts &&
          e.ts < task.ts + task.dur,
      )
      .reduce((sum, e) => sum + e.dur, 0);
    if (!best || task.dur / 1000 > best.task) best = { task: task.dur / 1000, script: script / 1000 };
  }
  return best;
}
