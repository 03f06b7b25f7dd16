import { afterEach, beforeEach, expect, it, vi } from "vitest";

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
  const names = Array.from({ length: parser.MAX_WORKERS + 1 }, (_, i) => `text ${i}`);
  for (const name of names) parser.requestMarkdown(name, "block", (r) => (got[name] = r.kind));
  vi.advanceTimersByTime(0);
  expect(HeldWorker.started).toHaveLength(parser.MAX_WORKERS);
  HeldWorker.started[0].ready();
  expect(HeldWorker.started.map((w) => w.texts)).toEqual(names.slice(1).reverse().map((name) => [name]));

  // The first free worker takes the text left; one still on its text after ever so long gets its tree.
  HeldWorker.started[1].answerFirst();
  expect(HeldWorker.started[1].texts).toEqual(["text 0"]);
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
  const names = Array.from({ length: parser.MAX_WORKERS + 1 }, (_, i) => `text ${i}`);
  const leave = names.map((name) => parser.requestMarkdown(name, "block", () => got.push(name)));
  vi.advanceTimersByTime(0);
  HeldWorker.started[0].ready();
  // The oldest waits for a worker; left, it is never handed over.
  expect(HeldWorker.holding("text 0")).toBeUndefined();
  leave[0]();
  vi.advanceTimersByTime(0);
  // A row drawn again in the same update keeps its text's place.
  leave[1]();
  parser.requestMarkdown("text 1", "block", () => got.push("text 1 again"));
  vi.advanceTimersByTime(0);
  // A short parse nobody waits for is let finish, and kept for when its row comes back.
  leave[2]();
  vi.advanceTimersByTime(0);
  for (const name of names.slice(1)) HeldWorker.answer(name);
  expect(HeldWorker.holding("text 0")).toBeUndefined();
  expect(got.sort()).toEqual(names.slice(3).concat("text 1 again").sort());
  expect(parser.parsedMarkdown("text 2", "block")?.kind).toBe("tree");
  expect(HeldWorker.started.some((w) => w.terminated)).toBe(false);
  expect(parser.pendingParses()).toBe(0);

  // A slow one is ended with its worker.
  const leaveLong = parser.requestMarkdown("long", "block", () => got.push("long"));
  vi.advanceTimersByTime(parser.SLOW_PARSE_MS);
  leaveLong();
  vi.advanceTimersByTime(0);
  expect(HeldWorker.holding("long")!.terminated).toBe(true);
  expect(parser.pendingParses()).toBe(0);
  expect(got).not.toContain("long");
});

it("shows plain text when no worker can start, and only the text a worker gave out on when one did", async () => {
  const parser = await loadParser();
  let got: unknown;
  parser.requestMarkdown("a *b*", "block", (r) => (got = r));
  vi.advanceTimersByTime(0);
  HeldWorker.started[0].giveOut();
  expect(got).toEqual({ kind: "plain" });
  expect(parser.parsedMarkdown("**c**", "block")).toEqual({ kind: "plain" });
  expect(parser.pendingParses()).toBe(0);
  expect(HeldWorker.started).toHaveLength(1);

  vi.resetModules();
  HeldWorker.started = [];
  const again = await loadParser();
  const results: Record<string, string> = {};
  again.requestMarkdown("fine", "block", (r) => (results.fine = r.kind));
  again.requestMarkdown("fatal", "block", (r) => (results.fatal = r.kind));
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
  parser.requestMarkdown("same", "block", () => {});
  parser.requestMarkdown("same", "block", () => {});
  parser.requestMarkdown("same", "preview", () => {});
  vi.advanceTimersByTime(0);
  HeldWorker.started[0].ready();
  expect(HeldWorker.started.flatMap((w) => w.texts)).toEqual(["same", "same"]);
  for (const worker of HeldWorker.started) if (worker.texts.length > 0) worker.answerFirst();
  expect(parser.parsedMarkdown("same", "block")?.kind).toBe("tree");
  expect(parser.parsedMarkdown("same", "preview")?.kind).toBe("tree");
  expect(parser.parsedMarkdown("same", "inline")).toBeUndefined();
});

// A parsed tree takes far more memory than its text: the trees kept are bounded by their weight too.
it("keeps the parsed trees up to a budget of their weight, dropping the oldest first", async () => {
  const parser = await loadParser();
  const texts = ["a", "b", "c", "d", "e", "f", "g"];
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
