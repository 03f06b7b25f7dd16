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
  answerFirst(weight = 1) {
    const request = this.posted.shift()!;
    this.onmessage!({ data: { id: request.id, result: { kind: "tree", steps: [{ slice: 0, blocks: [] }], weight } } });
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

it("hands the worker the latest text first, one at a time, and a parse past its budget gives plain text and a fresh worker", async () => {
  const parser = await import("./markdownParser");
  const got: Record<string, string> = {};
  parser.requestMarkdown("first", "block", (r) => (got.first = r.kind));
  parser.requestMarkdown("second", "block", (r) => (got.second = r.kind));
  vi.advanceTimersByTime(0);
  const [worker] = HeldWorker.started;
  expect(worker.posted.map((p) => p.text)).toEqual(["second"]);

  worker.answerFirst();
  expect(got).toEqual({ second: "tree" });
  expect(worker.posted.map((p) => p.text)).toEqual(["first"]);
  vi.advanceTimersByTime(parser.PARSE_BUDGET_MS - 1);
  expect(got.first).toBeUndefined();
  vi.advanceTimersByTime(1);
  expect(got.first).toBe("plain");
  expect(worker.terminated).toBe(true);
  // Both answers are kept: neither text is parsed again.
  expect(parser.parsedMarkdown("first", "block")?.kind).toBe("plain");
  expect(parser.parsedMarkdown("second", "block")?.kind).toBe("tree");

  parser.requestMarkdown("third", "block", (r) => (got.third = r.kind));
  vi.advanceTimersByTime(0);
  expect(HeldWorker.started).toHaveLength(2);
  HeldWorker.started[1].answerFirst();
  expect(got.third).toBe("tree");
});

// Rows that leave the page (a channel closed, a page of them gone) leave their texts unparsed: the worker
// does not spend a processor on them while the reader goes on.
it("stops parsing a text once nobody waits for it, and never hands over one nobody waits for", async () => {
  const parser = await import("./markdownParser");
  const got: string[] = [];
  const leaveOld = parser.requestMarkdown("old", "block", () => got.push("old"));
  const leaveLeft = parser.requestMarkdown("left", "block", () => got.push("left"));
  vi.advanceTimersByTime(0);
  const [first] = HeldWorker.started;
  expect(first.posted.map((p) => p.text)).toEqual(["left"]);

  // A row drawn again in the same update keeps its text's place.
  leaveLeft();
  parser.requestMarkdown("left", "block", () => got.push("left again"));
  vi.advanceTimersByTime(0);
  expect(first.terminated).toBe(false);

  leaveOld();
  parser.requestMarkdown("new", "block", () => got.push("new"));
  vi.advanceTimersByTime(0);
  first.answerFirst();
  expect(first.posted.map((p) => p.text)).toEqual(["new"]);
  first.answerFirst();
  expect(got).toEqual(["left again", "new"]);
  expect(parser.pendingParses()).toBe(0);

  const leaveLong = parser.requestMarkdown("long", "block", () => got.push("long"));
  vi.advanceTimersByTime(0);
  leaveLong();
  vi.advanceTimersByTime(0);
  expect(first.terminated).toBe(true);
  expect(parser.pendingParses()).toBe(0);
  expect(got).toEqual(["left again", "new"]);
});

it("parses on the script thread once the worker fails to start", async () => {
  const parser = await import("./markdownParser");
  let got: unknown;
  parser.requestMarkdown("a *b*", "block", (r) => (got = r));
  vi.advanceTimersByTime(0);
  HeldWorker.started[0].onerror!({ preventDefault: () => {} });
  vi.runAllTimers();
  expect(got).toMatchObject({ kind: "tree" });
  expect(parser.parsesAtOnce()).toBe(true);
  expect(parser.parsedMarkdown("**c**", "block")?.kind).toBe("tree");
});

it("shows text past the parse limit as plain text without asking the worker", async () => {
  const parser = await import("./markdownParser");
  expect(parser.parsedMarkdown("a".repeat(parser.MARKDOWN_CHAR_LIMIT + 1), "block")?.kind).toBe("plain");
  expect(parser.parsedMarkdown("a".repeat(parser.INLINE_PARSE_CHARS + 1), "block")).toBeUndefined();
  expect(HeldWorker.started).toHaveLength(0);
});

// A short text of many marks (nested markers, pairs of emphasis) costs a parse much longer than its length
// says: it waits for the worker; prose with its commas and a few marks is parsed at once.
it.each([
  ["- ".repeat(16) + "x\n", 30, false],
  ["_a_ ", 150, false],
  ["[![a](b)](c) ", 20, false],
  ["**a ", 100, false],
  ["Ship it, **today** if we can; the notes are in `docs/`. ", 10, true],
])("parses %j × %d at once: %s", async (piece, times, atOnce) => {
  const parser = await import("./markdownParser");
  const text = piece.repeat(times);
  expect(text.length).toBeLessThanOrEqual(parser.INLINE_PARSE_CHARS);
  expect(parser.parsedMarkdown(text, "block") !== undefined).toBe(atOnce);
  expect(HeldWorker.started).toHaveLength(0);
});

// A message just sent shows with its Markdown at once; a task parses short texts here only until it has
// spent its share, so a page of them still leaves the rest to the worker.
it("parses short texts at once until the task has spent its share, then leaves them to the worker", async () => {
  const parser = await import("./markdownParser");
  let now = 0;
  vi.spyOn(performance, "now").mockImplementation(() => (now += parser.INLINE_PARSE_MS / 2));
  expect(parser.parsedMarkdown("**a**", "block")?.kind).toBe("tree");
  expect(parser.parsedMarkdown("**b**", "block")?.kind).toBe("tree");
  expect(parser.parsedMarkdown("**c**", "block")).toBeUndefined();
  vi.advanceTimersByTime(0);
  expect(parser.parsedMarkdown("**c**", "block")?.kind).toBe("tree");
  expect(HeldWorker.started).toHaveLength(0);
});

// A parsed tree takes far more memory than its text: the trees kept are bounded by their weight too.
it("keeps the parsed trees of long texts up to a budget of their weight, dropping the oldest first", async () => {
  const parser = await import("./markdownParser");
  const texts = ["a", "b", "c", "d", "e", "f", "g"].map((letter) => letter.repeat(parser.INLINE_PARSE_CHARS + 1));
  for (const text of texts) parser.requestMarkdown(text, "block", () => {});
  vi.advanceTimersByTime(0);
  const [worker] = HeldWorker.started;
  // Handed over and answered the latest first; each tree as heavy as the heaviest text that can be drawn.
  for (let i = 0; i < texts.length; i++) worker.answerFirst(16_000);
  const kept = texts.map((text) => parser.parsedMarkdown(text, "block") !== undefined);
  expect(kept).toEqual([true, true, true, true, true, true, false]);
});
