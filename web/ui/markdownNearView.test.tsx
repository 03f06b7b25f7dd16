import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";

/** A worker that parses here, a task after it is asked, as the client's own does off the thread. */
class ParsingWorker {
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  postMessage(request: { id: number; text: string; mode: "block" | "inline" }) {
    setTimeout(async () => {
      const { parseMarkdown } = await import("./markdownTree");
      this.onmessage?.({ data: { id: request.id, result: parseMarkdown(request.text, request.mode) } });
    });
  }
  terminate() {}
}

/** The page's view, told by the test when a watched mark comes near it. */
class ViewWatcher {
  static watching: ViewWatcher[] = [];
  targets: Element[] = [];
  constructor(private callback: (entries: { isIntersecting: boolean }[]) => void) {}
  observe(target: Element) {
    this.targets.push(target);
    ViewWatcher.watching.push(this);
  }
  disconnect() {
    ViewWatcher.watching = ViewWatcher.watching.filter((w) => w !== this);
  }
  static bringNear() {
    for (const watcher of [...ViewWatcher.watching]) watcher.callback([{ isIntersecting: true }]);
  }
}

beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers();
  vi.stubGlobal("Worker", ParsingWorker);
  vi.stubGlobal("IntersectionObserver", ViewWatcher);
  ViewWatcher.watching = [];
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const settle = () => act(async () => void (await vi.runAllTimersAsync()));

it("draws a long text's first step at once and the next ones only as its end comes near the view", async () => {
  const { Markdown } = await import("./Markdown");
  const items = 150;
  const { container } = render(<Markdown text={`- item ${"*x* ".repeat(3)}\n`.repeat(items)} />);
  await settle();
  const drawn = () => container.querySelectorAll("li").length;
  const first = drawn();
  expect(first).toBeGreaterThan(0);
  expect(first).toBeLessThan(items);
  expect(container.querySelector(".md-more")).not.toBeNull();
  // Nothing more comes while the reader stays away.
  await settle();
  expect(drawn()).toBe(first);

  let before = first;
  for (let round = 0; round < items && drawn() < items; round++) {
    act(() => ViewWatcher.bringNear());
    // Near the view, the next piece is on its way.
    expect(container.querySelector(".md")).toHaveAttribute("aria-busy", "true");
    await settle();
    expect(drawn()).toBeGreaterThan(before);
    before = drawn();
  }
  expect(drawn()).toBe(items);
  expect(container.querySelector(".md-more")).toBeNull();
  expect(container.querySelector(".md")).not.toHaveAttribute("aria-busy");
});

it("says it is busy only while a piece is on its way, not while the rest waits for the reader", async () => {
  const { Markdown } = await import("./Markdown");
  const { container } = render(<Markdown text={"- item\n".repeat(300)} />);
  expect(container.querySelector(".md")).toHaveAttribute("aria-busy", "true");
  await settle();
  expect(container.querySelector(".md-more")).not.toBeNull();
  expect(container.querySelector(".md")).not.toHaveAttribute("aria-busy");
});
