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

// However long a text takes, it is parsed to the end and gives the same tree: only the texts after it move
// on to another worker, so one costly text holds up nothing but itself.
it("hands out the latest text first, and moves the texts behind a slow one to a fresh worker", async () => {
  const parser = await loadParser();
  const got: Record<string, string> = {};
  for (const name of ["first", "second", "third"]) parser.requestMarkdown(name, "block", (r) => (got[name] = r.kind));
  vi.advanceTimersByTime(0);
  const [one] = HeldWorker.started;
  one.ready();
  expect(HeldWorker.started).toHaveLength(1);
  expect(one.texts).toEqual(["third"]);

  one.answerFirst();
  expect(got).toEqual({ third: "tree" });
  expect(one.texts).toEqual(["second"]);
  vi.advanceTimersByTime(parser.SLOW_PARSE_MS - 1);
  expect(HeldWorker.started).toHaveLength(1);
  vi.advanceTimersByTime(1);
  const two = HeldWorker.started[1];
  expect(two.texts).toEqual(["first"]);
  two.answerFirst();
  expect(got.first).toBe("tree");

  // The slow text still gets its tree, however late, and its worker is not stopped for it.
  vi.advanceTimersByTime(10_000);
  one.answerFirst();
  expect(got.second).toBe("tree");
  expect(one.terminated).toBe(false);
  expect(parser.parsedMarkdown("second", "block")?.kind).toBe("tree");
  expect(parser.pendingParses()).toBe(0);
});

it("runs no more than its number of workers, however many texts are slow", async () => {
  const parser = await loadParser();
  const texts = Array.from({ length: parser.MAX_WORKERS + 2 }, (_, i) => `text ${i}`);
  for (const text of texts) parser.requestMarkdown(text, "block", () => {});
  vi.advanceTimersByTime(0);
  HeldWorker.started[0].ready();
  vi.advanceTimersByTime(parser.SLOW_PARSE_MS * 10);
  expect(HeldWorker.started).toHaveLength(parser.MAX_WORKERS);
  expect(HeldWorker.started.flatMap((w) => w.texts)).toHaveLength(parser.MAX_WORKERS);
  // The first worker free takes the next text.
  HeldWorker.started[1].answerFirst();
  expect(HeldWorker.started[1].texts).toHaveLength(1);
  expect(HeldWorker.started).toHaveLength(parser.MAX_WORKERS);
});

// Rows that leave the page (a channel closed, a page of them gone) leave their texts unparsed: no worker
// spends a processor on them while the reader goes on.
it("stops parsing a text once nobody waits for it, and never hands over one nobody waits for", async () => {
  const parser = await loadParser();
  const got: string[] = [];
  const leaveOld = parser.requestMarkdown("old", "block", () => got.push("old"));
  const leaveLeft = parser.requestMarkdown("left", "block", () => got.push("left"));
  vi.advanceTimersByTime(0);
  const [first] = HeldWorker.started;
  first.ready();
  expect(first.texts).toEqual(["left"]);

  // A row drawn again in the same update keeps its text's place.
  leaveLeft();
  parser.requestMarkdown("left", "block", () => got.push("left again"));
  vi.advanceTimersByTime(0);
  leaveOld();
  parser.requestMarkdown("new", "block", () => got.push("new"));
  vi.advanceTimersByTime(0);
  first.answerFirst();
  expect(first.texts).toEqual(["new"]);
  first.answerFirst();
  expect(got).toEqual(["left again", "new"]);
  expect(parser.pendingParses()).toBe(0);

  // A short parse nobody waits for is let finish and kept; a slow one is ended with its worker.
  const leaveShort = parser.requestMarkdown("short", "block", () => got.push("short"));
  vi.advanceTimersByTime(0);
  leaveShort();
  vi.advanceTimersByTime(0);
  expect(first.terminated).toBe(false);
  first.answerFirst();
  expect(parser.parsedMarkdown("short", "block")?.kind).toBe("tree");

  const leaveLong = parser.requestMarkdown("long", "block", () => got.push("long"));
  vi.advanceTimersByTime(parser.SLOW_PARSE_MS);
  leaveLong();
  vi.advanceTimersByTime(0);
  expect(first.terminated).toBe(true);
  expect(parser.pendingParses()).toBe(0);
  expect(got).toEqual(["left again", "new"]);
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
  const [worker] = HeldWorker.started;
  worker.ready();
  worker.answerFirst();
  worker.answerFirst();
  expect(worker.posted).toHaveLength(0);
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
  const [worker] = HeldWorker.started;
  worker.ready();
  // Answered the latest first; seven trees of 25,000 weigh more than the 150,000 kept.
  for (let i = 0; i < texts.length; i++) worker.answerFirst(25_000);
  const kept = texts.map((text) => parser.parsedMarkdown(text, "block") !== undefined);
  expect(kept).toEqual([true, true, true, true, true, true, false]);
});
