import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
// @ts-expect-error -- the stand-in is plain JavaScript: its seeded workspace holds the demo conversation.
import { seedDemo } from "../../localservice/lib/demo-data.mjs";
// @ts-expect-error -- as above.
import { createWorld } from "../../localservice/lib/world.mjs";
import { parsesOnPage } from "./markdownParser";

/** A worker that answers only when told to, so a test can hold it on a text. */
class HeldWorker {
  static started: HeldWorker[] = [];
  posted: { id: number; text: string }[] = [];
  terminated = false;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: { preventDefault: () => void }) => void) | null = null;
  constructor() {
    HeldWorker.started.push(this);
  }
  postMessage(request: { id: number; text: string }) {
    this.posted.push(request);
  }
  terminate() {
    this.terminated = true;
  }
  ready() {
    this.onmessage!({ data: { ready: true } });
  }
  answerFirst(weight = 1) {
    const request = this.posted.shift()!;
    this.onmessage!({ data: { id: request.id, result: { kind: "tree", steps: [], weight, stepWeights: [] } } });
  }
  /** Answers the text, whichever worker holds it. */
  static answer(text: string) {
    const worker = HeldWorker.started.find((w) => w.texts[0] === text);
    if (!worker) throw new Error(`no worker holds ${text}`);
    worker.answerFirst();
  }
  static busy() {
    return HeldWorker.started.find((w) => w.texts.length > 0);
  }
  static holding(text: string) {
    return HeldWorker.started.find((w) => w.texts.includes(text));
  }
  giveOut() {
    this.onerror!({ preventDefault: () => {} });
  }
  get texts() {
    return this.posted.map((p) => p.text);
  }
}

beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers();
  vi.stubGlobal("Worker", HeldWorker);
  HeldWorker.started = [];
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** A text dear enough to be parsed in a worker: seven hundred pairs of emphasis marks, then its name. */
const costly = (name: string) => `${"*a* ".repeat(700)}${name}`;

async function loadParser() {
  const parser = await import("./markdownParser");
  parser.parseOnThisThread(null);
  return parser;
}

// However long a text takes, it is parsed to the end and gives the same tree; the texts behind it go to
// the other workers.
it("hands out the latest text first, each to a worker of its own up to their number, the rest as one is free", async () => {
  const parser = await loadParser();
  const got: Record<string, string> = {};
  const names = Array.from({ length: parser.MAX_WORKERS + 1 }, (_, i) => costly(`text ${i}`));
  for (const name of names) parser.requestMarkdown(name, "block", (r) => (got[name] = r.kind));
  vi.advanceTimersByTime(0);
  expect(HeldWorker.started).toHaveLength(parser.MAX_WORKERS);
  HeldWorker.started[0].ready();
  expect(HeldWorker.started.map((w) => w.texts)).toEqual(
    names
      .slice(1)
      .reverse()
      .map((name) => [name]),
  );

  // The first free worker takes the text left; one still on its text after ever so long gets its tree.
  HeldWorker.started[1].answerFirst();
  expect(HeldWorker.started[1].texts).toEqual([names[0]]);
  vi.advanceTimersByTime(10_000);
  HeldWorker.started[0].answerFirst();
  expect(got[names.at(-1)!]).toBe("tree");
  expect(HeldWorker.started[0].terminated).toBe(false);
  expect(parser.parsedMarkdown(names.at(-1)!, "block")?.kind).toBe("tree");
  expect(HeldWorker.started).toHaveLength(parser.MAX_WORKERS);
});

// Rows that leave the page (a channel closed, a page of them gone) leave their texts unparsed: no worker
// spends a processor on them while the reader goes on.
it("stops parsing a text once nobody waits for it, and never hands over one nobody waits for", async () => {
  const parser = await loadParser();
  const got: string[] = [];
  const names = Array.from({ length: parser.MAX_WORKERS + 1 }, (_, i) => costly(`text ${i}`));
  const leave = names.map((name) => parser.requestMarkdown(name, "block", () => got.push(name)));
  vi.advanceTimersByTime(0);
  HeldWorker.started[0].ready();
  // The oldest waits for a worker; left, it is never handed over.
  expect(HeldWorker.holding(names[0])).toBeUndefined();
  leave[0]();
  vi.advanceTimersByTime(0);
  // A row drawn again in the same update keeps its text's place.
  leave[1]();
  parser.requestMarkdown(names[1], "block", () => got.push("text 1 again"));
  vi.advanceTimersByTime(0);
  // A short parse nobody waits for is let finish, and kept for when its row comes back.
  leave[2]();
  vi.advanceTimersByTime(0);
  for (const name of names.slice(1)) HeldWorker.answer(name);
  expect(HeldWorker.holding(names[0])).toBeUndefined();
  expect(got.sort()).toEqual(names.slice(3).concat("text 1 again").sort());
  expect(parser.parsedMarkdown(names[2], "block")?.kind).toBe("tree");
  expect(HeldWorker.started.some((w) => w.terminated)).toBe(false);
  expect(parser.pendingParses()).toBe(0);

  // A slow one is ended with its worker.
  const long = costly("long");
  const leaveLong = parser.requestMarkdown(long, "block", () => got.push(long));
  vi.advanceTimersByTime(parser.SLOW_PARSE_MS);
  leaveLong();
  vi.advanceTimersByTime(0);
  expect(HeldWorker.holding(long)!.terminated).toBe(true);
  expect(parser.pendingParses()).toBe(0);
  expect(got).not.toContain(long);
});

it("shows plain text where no worker can start, and only the text a worker gave out on when one did", async () => {
  const parser = await loadParser();
  let got: unknown;
  parser.requestMarkdown(costly("b"), "block", (r) => (got = r));
  vi.advanceTimersByTime(0);
  HeldWorker.started[0].giveOut();
  expect(got).toEqual({ kind: "plain" });
  expect(parser.parsedMarkdown(costly("c"), "block")).toEqual({ kind: "plain" });
  // What is parsed on the page still shows as Markdown.
  expect(parser.parsedMarkdown("**c**", "block")?.kind).toBe("tree");
  expect(parser.pendingParses()).toBe(0);
  expect(HeldWorker.started).toHaveLength(1);

  vi.resetModules();
  HeldWorker.started = [];
  const again = await loadParser();
  const results: Record<string, string> = {};
  again.requestMarkdown(costly("fine"), "block", (r) => (results.fine = r.kind));
  again.requestMarkdown(costly("fatal"), "block", (r) => (results.fatal = r.kind));
  vi.advanceTimersByTime(0);
  HeldWorker.started[0].ready();
  HeldWorker.started[0].giveOut();
  expect(results).toEqual({ fatal: "plain" });
  vi.advanceTimersByTime(0);
  HeldWorker.started[1].answerFirst();
  expect(results).toEqual({ fatal: "plain", fine: "tree" });
});

it("shows text past the parse limit as plain text without asking a worker", async () => {
  const parser = await loadParser();
  expect(parser.parsedMarkdown("a".repeat(parser.MARKDOWN_CHAR_LIMIT + 1), "block")?.kind).toBe("plain");
  expect(parser.parsedMarkdown("a".repeat(parser.MARKDOWN_CHAR_LIMIT), "block")).toBeUndefined();
  expect(HeldWorker.started).toHaveLength(0);
});

it("keeps each text's tree per way of showing it, so a row drawn again is not parsed again", async () => {
  const parser = await loadParser();
  const same = costly("same");
  parser.requestMarkdown(same, "block", () => {});
  parser.requestMarkdown(same, "block", () => {});
  parser.requestMarkdown(same, "preview", () => {});
  vi.advanceTimersByTime(0);
  HeldWorker.started[0].ready();
  expect(HeldWorker.started.flatMap((w) => w.texts)).toEqual([same, same]);
  for (const worker of HeldWorker.started) if (worker.texts.length > 0) worker.answerFirst();
  expect(parser.parsedMarkdown(same, "block")?.kind).toBe("tree");
  expect(parser.parsedMarkdown(same, "preview")?.kind).toBe("tree");
  expect(parser.parsedMarkdown(same, "inline")).toBeUndefined();
});

// A parsed tree takes far more memory than its text: the trees kept are bounded by their weight too.
it("keeps the parsed trees up to a budget of their weight, dropping the oldest first", async () => {
  const parser = await loadParser();
  const texts = ["a", "b", "c", "d", "e", "f", "g"].map(costly);
  for (const text of texts) parser.requestMarkdown(text, "block", () => {});
  vi.advanceTimersByTime(0);
  HeldWorker.started[0].ready();
  // Seven trees of 25,000 weigh more than the 150,000 kept: the first answered goes.
  const answered: string[] = [];
  for (let busy = HeldWorker.busy(); busy; busy = HeldWorker.busy()) {
    answered.push(busy.texts[0]);
    busy.answerFirst(25_000);
  }
  const kept = answered.map((text) => parser.parsedMarkdown(text, "block") !== undefined);
  expect(kept).toEqual([false, true, true, true, true, true, true]);
});

// What most people write is parsed as its row is drawn, so that the row shows whole in its first frame;
// only a text that may take long goes to a worker.
describe("where a text is parsed", () => {
  const lines = (count: number, line: (i: number) => string) =>
    Array.from({ length: count }, (_, i) => line(i)).join("\n");
  const row = (i: number) =>
    `| ${["Mon", "Tue", "Wed"][i % 3]} ${i} | ${100 + i} | [report](https://example.org/r/${i}) |`;

  it.each([
    [
      "a status update",
      `Morning all, see [the plan](https://example.org/p) and *Friday*.\n\n${lines(8, (i) => `- step ${i}: the **icons** for @ada`)}`,
    ],
    ["a table of 30 rows", `| day | signups | link |\n|---|--:|---|\n${lines(30, row)}`],
    [
      "a code block of 40 lines",
      `\`\`\`ts\n${lines(40, (i) => `const total${i} = rows.reduce((a, r) => a + r.n * ${i}, 0);`)}\n\`\`\``,
    ],
    ["a quoted reply", lines(12, (i) => `> On Monday, Ada wrote: the numbers look *good* (${i})`)],
  ])("%s is parsed on the page", (_what, text) => {
    expect(text.length).toBeLessThan(4000);
    expect(parsesOnPage(text)).toBe(true);
  });

  it.each([
    ["a text longer than a folded start", "a ".repeat(2001)],
    ["seven hundred emphasis pairs", costly("")],
    ["a table whose rows have far more cells than its header", `| h |\n|---|\n${`${"| x ".repeat(220)}|\n`.repeat(4)}`],
    ["two list markers on each of 500 lines", "- - x\n".repeat(500)],
  ])("%s goes to a worker", (_what, text) => {
    expect(parsesOnPage(text)).toBe(false);
  });

  it("every message of the demo workspace is parsed on the page", () => {
    const world = createWorld();
    seedDemo(world);
    const bodies = [...world.messages.values()].map((m: { body: string }) => m.body);
    expect(bodies.length).toBeGreaterThan(100);
    expect(bodies.filter((body) => !parsesOnPage(body))).toEqual([]);
  });

  it("parses on the page at once until a task's share is spent, the rest in the next tasks, and starts no worker", async () => {
    const parser = await loadParser();
    // The clock moves 5 ms each time it is read: each parse takes 5 ms.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 5));
    const perTask = parser.PAGE_PARSE_MS / 5;
    const texts = Array.from({ length: perTask + 3 }, (_, i) => `**text ${i}**`);
    const atOnce = texts.map((text) => parser.parsedMarkdown(text, "block")?.kind);
    expect(atOnce).toEqual([...Array(perTask).fill("tree"), undefined, undefined, undefined]);
    // A text a view waits for to show at all is parsed beyond the share.
    expect(parser.parsedMarkdown("**the row in view**", "block", true)?.kind).toBe("tree");
    expect(parser.parsedMarkdown("**the row below it**", "block")).toBeUndefined();

    // Asked for later, they come in the tasks that follow, the latest asked for first.
    const late = Array.from({ length: perTask + 2 }, (_, i) => `*late ${i}*`);
    const got: string[] = [];
    for (const text of late) parser.requestMarkdown(text, "block", () => got.push(text));
    vi.runOnlyPendingTimers();
    expect(got).toEqual(late.slice(2).reverse());
    vi.runOnlyPendingTimers();
    expect(got).toEqual(late.slice().reverse());
    expect(parser.parsedMarkdown(late[0], "block")?.kind).toBe("tree");
    expect(HeldWorker.started).toHaveLength(0);
  });
});
