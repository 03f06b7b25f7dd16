// The heavy scenario of timeline_compare.mjs: per shape, a message posted by another member into the open
// channel while the person types, a channel of 50 of them opened and scrolled up through; the task that
// received the realtime frame as the floor; and whether the message shows as Markdown.
import { createExpectations, inspectRow, SHOWN_ELEMENTS, verdict } from "./timelineCheck.mjs";
import { heavyShapes, loadStressGenerator, ordinaryMessages } from "./timelineContent.mjs";
import { KEY, LONG_TASK, median, perClient, ratio, record, show } from "./timelineFigures.mjs";
import {
  clickEntry,
  endOf,
  figuresOf,
  HEAVY_WAIT_MS,
  longestStartedIn,
  QUIET_MS,
  receivingTask,
  sidebarEntry,
  sleep,
  startTyping,
  WAIT_MS,
  waitFinal,
  wheelUp,
} from "./timelinePage.mjs";

const BEN = 12;
const PEOPLE = [12, 13, 14];
const TYPE_AHEAD_MS = 300; // keys typed before the message is posted
const TRACE_CATEGORIES = ["devtools.timeline", "disabled-by-default-devtools.timeline", "toplevel"];
const FIGURES = ["arrival", "key", "arrivalFinal", "then", "open", "openFirst", "scroll", "slow", "seen"];
const BOUNDED = ["arrival", "key", "open", "scroll"];

const sizeText = (size) => (size >= 990_000 ? `${(size / 1_000_000).toFixed(1)}MB` : `${Math.round(size / 1000)}KB`);

/** One shape, every round; answers its figures once printed. */
async function heavyShape(bench, shape, o) {
  const { clients, post } = bench;
  const rounds = o.timing ? o.rounds : 1;
  const token = await bench.freshWorld();
  const heavy = await bench.channelWith(
    token,
    "heavy",
    Array.from({ length: 50 }, () => ({ author: BEN, body: shape.text })),
  );
  // A channel per round and client, so no arrival finds an earlier one on the page.
  const arrivals = {};
  for (let round = 0; round < rounds; round++) {
    for (const { key } of clients) {
      const name = `arrival-${round + 1}-${key}`;
      arrivals[`${round}-${key}`] = await bench.channelWith(token, name, ordinaryMessages(10, 4, PEOPLE));
    }
  }
  const fig = Object.fromEntries(FIGURES.map((k) => [k, perClient()]));
  const floor = {};
  const shown = {};
  const notes = [];
  for (let round = 0; round < rounds; round++) {
    for (const client of bench.inOrder(round)) {
      const k = client.key;
      const arrival = arrivals[`${round}-${k}`];
      await bench.inPage(client, round, notes, {}, async (page) => {
        // The arrival's channel is opened as soon as the sidebar offers it: it is final long before the post.
        await sidebarEntry(page, arrival.name).waitFor({ timeout: WAIT_MS });
        await clickEntry(page, arrival.name, arrival.ids);
        await waitFinal(page, WAIT_MS);
        if (!(await bench.subscribed(arrival.id))) throw new Error(`the client did not subscribe to #${arrival.name}`);
        const stopTyping = await startTyping(page);
        await sleep(TYPE_AHEAD_MS);
        const posted = await page.evaluate((after) => window.__tl.startWatch({ after }), arrival.ids.at(-1));
        const id = await post(arrival.id, BEN, shape.text);
        const drawn = await waitFinal(page, HEAVY_WAIT_MS);
        await stopTyping();
        const f = await figuresOf(page, posted, endOf(drawn));
        const why = drawn.first === null ? "the row did not show" : "the row was not final";
        record(fig.arrival[k], drawn.timedOut ? null : f.longest, why);
        record(fig.key[k], f.eventTiming ? f.keyDelay : null, "no Event Timing in this browser");
        record(fig.arrivalFinal[k], drawn.timedOut ? null : f.final, why);
        record(fig.then[k], await longestStartedIn(page, endOf(drawn), drawn.now));
        if (round === 0 && o.check) shown[k] = await page.evaluate(inspectRow, [id, SHOWN_ELEMENTS]);
        if (!o.timing) return;

        const clicked = await clickEntry(page, heavy.name, heavy.ids);
        const opened = await waitFinal(page, HEAVY_WAIT_MS);
        const g = await figuresOf(page, clicked, endOf(opened));
        record(
          fig.open[k],
          opened.timedOut ? null : g.longest,
          opened.first === null ? "no row showed" : "rows not final",
        );
        record(fig.openFirst[k], g.first, "no row showed");
        bench.notePane(client, g);

        const from = await page.evaluate((ids) => window.__tl.startWatch(ids), heavy.ids);
        await wheelUp(page, o.heavyScrollMs);
        const h = await page.evaluate((a) => window.__tl.figures(a, performance.now()), from);
        record(fig.scroll[k], h.longest);
        record(fig.slow[k], h.slowFrames);
        record(fig.seen[k], h.seen);

        if (round !== 0) return;
        // The floor: the same text once more, in a trace; its frame is received whether its row shows or not.
        await clickEntry(page, arrival.name, { after: 0 });
        await waitFinal(page, WAIT_MS);
        await bench.browser.startTracing(page, { categories: TRACE_CATEGORIES });
        const again = await post(arrival.id, BEN, shape.text);
        await page
          .waitForSelector(`article.msg[data-id="${again}"]`, { state: "attached", timeout: 10_000 })
          .catch(() => {});
        await sleep(500);
        floor[k] = receivingTask(JSON.parse((await bench.browser.stopTracing()).toString()));
      });
    }
  }
  // Parsed here once the browser is done with the shape: some worst cases keep a processor for seconds.
  const expected = o.check ? await o.expectations.expected(shape.text) : null;
  console.log(`${sizeText(shape.size).padStart(6)} ${shape.construct} / ${shape.shape}`);
  for (const { key: k } of clients) {
    const cell = (name, s, how = LONG_TASK) => `${name} ${show(s[k], "ms", how)}`;
    const parts = [];
    if (o.timing) {
      const frame = floor[k]
        ? `frame ${floor[k].task.toFixed(0)}, engine ${(floor[k].task - floor[k].script).toFixed(0)}`
        : "frame: no receiving task in the trace";
      parts.push(
        `arrival ${cell("task", fig.arrival)} ${cell("key", fig.key, KEY)} ${cell("final", fig.arrivalFinal, {})} ` +
          `${cell("then", fig.then)}`,
        `open ${cell("task", fig.open)} ${cell("first row", fig.openFirst, {})}`,
        `scroll ${cell("task", fig.scroll)} ${cell("frames>50", fig.slow, {})} rows ${show(fig.seen[k], "")}/50`,
        frame,
      );
    }
    if (k in shown) parts.push(verdict(shown[k], expected));
    console.log(`    ${k.padEnd(4)}${parts.join(" | ")}`);
  }
  if (o.timing) {
    const r = (what) => ratio(fig[what]);
    console.log(
      `    new/old: arrival task ${r("arrival")}, key ${r("key")}, open task ${r("open")}, first row ${r("openFirst")}, ` +
        `scroll task ${r("scroll")}, frames>50 ${r("slow")}`,
    );
  }
  for (const note of notes) console.log(`    ${note}`);
  return fig;
}

/**
 * Every heavy shape at `o.sizes` whose name matches `o.shape`: `o.timing` measures them in
 * `o.rounds` rounds, `o.check` looks at how the first round showed them. Answers the parser's expectations.
 */
export async function runHeavy(bench, o) {
  const stress = await loadStressGenerator(o.top, o.work);
  const expectations = createExpectations(o.top);
  const shapes = heavyShapes(stress, o.sizes).filter((s) => o.shape.test(`${s.construct} / ${s.shape}`));
  console.log(
    `\nheavy: ${shapes.length} shapes (${stress.source} at ${o.sizes.join(", ")} characters, and pasted ones)` +
      (o.timing
        ? `; ms, median [min-max], <50: no long task. arrival: posted by another member into the open channel ` +
          `as the person types, until its row is final (task, key delay, final; then: the longest task in the ` +
          `${QUIET_MS / 1000} s after); open: a channel of 50 of them, until the rows in view are final (task, first ` +
          `row); scroll: up through them for at most ${o.heavyScrollMs / 1000} s (task, frames over 50 ms, rows seen ` +
          `in view); frame: the task that received the realtime frame, and the engine's own part of it (round 1)`
        : ""),
  );
  const worst = { old: {}, new: {} };
  const over = { old: [], new: [] };
  const started = Date.now();
  for (const shape of shapes) {
    const fig = await heavyShape(bench, shape, { ...o, expectations });
    const name = `${sizeText(shape.size)} ${shape.construct} / ${shape.shape}`;
    for (const { key } of bench.clients) {
      let isOver = false;
      for (const what of BOUNDED) {
        if (!fig[what][key].values.length) continue;
        const m = median(fig[what][key].values);
        if (!(worst[key][what]?.value >= m)) worst[key][what] = { value: m, name };
        isOver ||= m > o.boundMs;
      }
      if (isOver) over[key].push(name);
    }
  }
  const took = (Date.now() - started) / 1000;
  const perRound = took / Math.max(1, shapes.length) / (o.timing ? o.rounds : 1);
  console.log(`\nheavy took ${(took / 60).toFixed(1)} min, ${perRound.toFixed(0)} s a shape and round (both clients)`);
  if (o.timing) {
    console.log(
      `heavy, the worst median of each figure (bound ${o.boundMs} ms${o.busy ? " on the busy processors" : ""}):`,
    );
    for (const client of bench.clients) {
      const w = worst[client.key];
      const part = (what) => {
        if (!w[what]) return `${what} n/a`;
        const none = what === "key" ? KEY.none : LONG_TASK.none;
        return `${what} ${w[what].value === 0 ? none : Math.round(w[what].value)} ms (${w[what].name})`;
      };
      console.log(`  ${client.label}: ${BOUNDED.map(part).join("; ")}`);
      const list = over[client.key];
      const named = list.length ? `: ${list.slice(0, 20).join("; ")}${list.length > 20 ? "; ..." : ""}` : "";
      console.log(`    ${list.length} of ${shapes.length} shapes over the bound${named}`);
    }
  }
  return expectations;
}
