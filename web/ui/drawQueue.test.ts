import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// Each with a clock of its own: what a task draws is counted, not timed.
beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the draw queue", () => {
  it("draws in a task only until its time slice is spent, and the rest in the tasks after", async () => {
    const { queueDraw, SLICE_MS, pendingDraws } = await import("./drawQueue");
    let now = 0;
    vi.spyOn(performance, "now").mockImplementation(() => now);
    const drawn: number[] = [];
    for (let i = 0; i < 5; i++) queueDraw(() => ((now += SLICE_MS / 2), drawn.push(i)));
    expect(drawn).toEqual([]);
    vi.advanceTimersToNextTimer();
    expect(drawn).toEqual([0, 1]);
    vi.advanceTimersToNextTimer();
    expect(drawn).toEqual([0, 1, 2, 3]);
    vi.advanceTimersToNextTimer();
    expect(drawn).toEqual([0, 1, 2, 3, 4]);
    expect(pendingDraws()).toBe(0);
  });

  it("skips a draw that was cancelled, and goes on after one that fails", async () => {
    const { queueDraw } = await import("./drawQueue");
    const drawn: string[] = [];
    queueDraw(() => drawn.push("a"));
    const cancel = queueDraw(() => drawn.push("gone"));
    queueDraw(() => {
      throw new Error("a row that fails");
    });
    queueDraw(() => drawn.push("b"));
    cancel();
    vi.runAllTimers();
    expect(drawn).toEqual(["a", "b"]);
  });
});

describe("what a task draws at once", () => {
  it("takes steps while the task's budget lasts, always one, and has the whole budget again in the next task", async () => {
    const { stepsAtOnce, AT_ONCE_WEIGHT } = await import("./useParsedMarkdown");
    const quarter = AT_ONCE_WEIGHT / 4;
    expect(stepsAtOnce([quarter, quarter, quarter, quarter, quarter])).toBe(4);
    // The budget is spent: a text drawn later in the same task draws its first step only.
    expect(stepsAtOnce([1, 1, 1])).toBe(1);
    expect(stepsAtOnce([AT_ONCE_WEIGHT * 2, 1])).toBe(1);
    vi.advanceTimersToNextTimer();
    expect(stepsAtOnce([quarter, quarter, quarter])).toBe(3);
    expect(stepsAtOnce([quarter, quarter])).toBe(1);
    vi.advanceTimersToNextTimer();
    expect(stepsAtOnce([AT_ONCE_WEIGHT, 1])).toBe(1);
  });
});
