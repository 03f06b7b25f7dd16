import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { QueryClient } from "@tanstack/react-query";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ADA, message, signedInWrapper } from "../../data/testFixtures";
import { LOCAL_ID_BASE } from "../../data/timeline";
import type { Message } from "../../data/types";
import { parseOnThisThread } from "../../ui/markdownParser";
import { parseMarkdown } from "../../ui/markdownTree";
import { TimelineList, type TimelineListProps } from "./TimelineList";
import { REVEAL_WAIT_MS } from "./useRevealRows";

const BEN = { id: 12, display_name: "Ben Ortiz" };
const history = (n: number) =>
  Array.from({ length: n }, (_, i) =>
    message(i + 1, { author: BEN, created_at: new Date(2026, 2, 2, 9, i * 10).toISOString() }),
  );

function renderList(props: Partial<TimelineListProps> & { messages: Message[] }) {
  const wrapper = signedInWrapper(new QueryClient());
  const all: TimelineListProps = {
    hasMore: false,
    loadingOlder: false,
    onLoadOlder: () => {},
    label: "Messages in #general",
    ...props,
  };
  const view = render(<TimelineList {...all} />, { wrapper });
  return { ...view, update: (next: Partial<TimelineListProps>) => view.rerender(<TimelineList {...all} {...next} />) };
}

/**
 * jsdom lays nothing out: the scroll area reports the sizes a test gives it, and its scrolls are recorded
 * (the browser suite scrolls a real one).
 */
function fakeScrollArea(height: number) {
  const el = screen.getByRole("log");
  const size = { height };
  Object.defineProperty(el, "scrollHeight", { configurable: true, get: () => size.height });
  Object.defineProperty(el, "clientHeight", { configurable: true, get: () => 600 });
  const scrolls = vi.fn();
  el.scrollTo = scrolls;
  return {
    el,
    scrolls,
    grow: (by: number) => (size.height += by),
    scrollTo: (top: number) => {
      el.scrollTop = top;
      fireEvent.scroll(el);
    },
  };
}

/** A worker that answers only when told to: the list's texts wait for their parse as in the page. */
class HeldWorker {
  static started: HeldWorker[] = [];
  posted: { id: number; text: string; mode: "block" }[] = [];
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  constructor() {
    HeldWorker.started.push(this);
  }
  postMessage(request: { id: number; text: string; mode: "block" }) {
    this.posted.push(request);
  }
  terminate() {}
  /** Every worker answers what it holds, and what each answer hands it next. */
  static answerAll() {
    act(() => {
      HeldWorker.started[0].onmessage!({ data: { ready: true } });
      for (let worker = HeldWorker.busy(); worker; worker = HeldWorker.busy()) {
        const next = worker.posted.shift()!;
        worker.onmessage!({ data: { id: next.id, result: parseMarkdown(next.text, next.mode) } });
      }
    });
  }
  static busy() {
    return HeldWorker.started.find((w) => w.posted.length > 0);
  }
}

const jump = () => screen.queryByRole("button", { name: /Jump to latest|new message/ });

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("TimelineList", () => {
  it("scrolled up, another's message raises the count; the user's own send brings the view down instead", () => {
    const messages = history(20);
    const { update } = renderList({ messages });
    const area = fakeScrollArea(5000);
    area.scrollTo(1000);
    expect(jump()).toHaveTextContent("Jump to latest");

    const fromBen = [...messages, message(21, { author: BEN })];
    update({ messages: fromBen });
    expect(jump()).toHaveTextContent("1 new message");
    expect(area.scrolls).not.toHaveBeenCalled();

    const optimistic = message(LOCAL_ID_BASE + 1, { author: { id: ADA.id, display_name: ADA.display_name } });
    update({ messages: [...fromBen, optimistic] });
    expect(jump()).toBeNull();
    expect(area.scrolls).toHaveBeenCalled();
    expect(document.querySelector(`[data-id="${LOCAL_ID_BASE + 1}"]`)).toHaveClass("msg", "msg-person", "is-sending");
  });

  it("at the bottom, news neither counts nor shows the jump", () => {
    const messages = history(20);
    const { update } = renderList({ messages });
    const area = fakeScrollArea(5000);
    area.scrollTo(4400);
    update({ messages: [...messages, message(21)] });
    expect(jump()).toBeNull();
  });

  it("Jump to latest scrolls down and clears the count", () => {
    const messages = history(20);
    const { update } = renderList({ messages });
    const area = fakeScrollArea(5000);
    area.scrollTo(0);
    update({ messages: [...messages, message(21)] });
    update({ messages: [...messages, message(21), message(22)] });
    expect(jump()).toHaveTextContent("2 new messages");
    fireEvent.click(jump()!);
    expect(area.scrolls).toHaveBeenLastCalledWith(expect.objectContaining({ behavior: "smooth" }));
    expect(jump()).toHaveTextContent("Jump to latest");
  });

  it("day dividers, grouped rows with the hover time, and the intro once nothing older remains", () => {
    const day1 = new Date(2026, 2, 2, 10, 4).toISOString();
    const messages = [
      message(1, { created_at: new Date(2026, 2, 2, 10, 0).toISOString() }),
      message(2, { created_at: day1 }),
      message(3, { created_at: new Date(2026, 2, 3, 9, 0).toISOString(), author: null, kind: "text" }),
    ];
    const { update } = renderList({ messages, intro: <p>the intro</p> });
    expect(screen.getAllByRole("separator")).toHaveLength(2);
    const rows = screen.getAllByRole("article");
    expect(rows[1]).toHaveClass("msg-continued");
    expect(rows[1].querySelector(".msg-hover-time")).toHaveAttribute("dateTime", day1);
    expect(rows[1].querySelector(".msg-head")).toBeNull();
    expect(rows[2]).toHaveClass("msg-vek", "kind-text");
    expect(rows[2]).toHaveAccessibleName(expect.stringMatching(/^Vek, /));
    expect(screen.getByText("the intro")).toBeInTheDocument();
    update({ hasMore: true, loadingOlder: true });
    expect(screen.queryByText("the intro")).toBeNull();
    expect(screen.getByText("Loading earlier messages")).toBeInTheDocument();
  });

  it("thread links and reply actions only with a thread opener, and never on Vek's messages", () => {
    const open = vi.fn();
    const messages = [
      message(1, { reply_count: 2, last_reply_at: "2026-03-02T11:00:00.000Z" }),
      message(2, { author: null, reply_count: 1 }),
      message(3),
    ];
    const { update } = renderList({ messages, onOpenThread: open, activeRootId: "1" });
    fireEvent.click(screen.getByRole("button", { name: /2 replies/ }));
    expect(open).toHaveBeenCalledWith(1);
    expect(screen.getByRole("button", { name: "1 reply" })).toBeInTheDocument();
    expect(screen.getAllByRole("button", { name: "Reply in thread" })).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Reply in thread" }));
    expect(open).toHaveBeenLastCalledWith(3);
    expect(screen.getAllByRole("article")[0]).toHaveClass("is-thread-open");
    update({ onOpenThread: undefined });
    expect(screen.queryByRole("button", { name: /repl/i })).toBeNull();
  });

  it("the thread variant shows its root first with the reply count under it, and no reply link on it", () => {
    const root = message(1, { reply_count: 2 });
    const replies = [message(2, { thread_root_id: 1 }), message(3, { thread_root_id: 1 })];
    renderList({ messages: [root, ...replies], variant: "thread", onOpenThread: vi.fn(), label: "Thread messages" });
    const rows = screen.getAllByRole("article");
    expect(rows[0]).toHaveClass("msg-root");
    expect(document.querySelector(".thread-count")).toHaveTextContent("2 replies");
    expect(document.querySelector(".msg-list")).toHaveClass("msg-list-thread");
    expect(screen.queryByRole("button", { name: /repl/i })).toBeNull();
  });

  it("asks for an older page once the top comes near, and shows the older rows above", async () => {
    const observed: IntersectionObserverCallback[] = [];
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(callback: IntersectionObserverCallback) {
          observed.push(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
    const onLoadOlder = vi.fn();
    const messages = history(20).slice(10);
    const { update } = renderList({ messages, hasMore: true, onLoadOlder, intro: <p>the intro</p> });
    expect(onLoadOlder).not.toHaveBeenCalled();
    act(() => observed.at(-1)!([{ isIntersecting: true } as IntersectionObserverEntry], {} as IntersectionObserver));
    expect(onLoadOlder).toHaveBeenCalledTimes(1);
    update({ messages: history(20), hasMore: false });
    const ids = screen.getAllByRole("article").map((row) => Number(row.getAttribute("data-id")));
    expect(ids).toEqual(Array.from({ length: 20 }, (_, i) => i + 1));
    expect(screen.getByText("the intro")).toBeInTheDocument();
  });

  // A page shows once the texts it draws are parsed, so that no row fills in after it shows; a text that
  // takes long is not waited for.
  describe("while the texts of a page are parsed", () => {
    afterEach(async () => {
      parseOnThisThread(parseMarkdown);
      cleanup();
      // The texts left unparsed are dropped a task after their rows go.
      await new Promise((resolve) => setTimeout(resolve));
    });
    // Texts as the page parses them: the dear ones (a paragraph of 190 emphases, short of the fold) in a
    // worker held here.
    const listOf = (body: (i: number) => string) => {
      parseOnThisThread(null);
      HeldWorker.started = [];
      vi.stubGlobal("Worker", HeldWorker);
      renderList({ messages: history(5).map((m, i) => ({ ...m, body: body(i) })) });
      return screen.getByRole("log");
    };
    const boldOpenings = (log: HTMLElement) =>
      [...log.querySelectorAll("strong")].filter((strong) => strong.textContent!.startsWith("bold"));
    const waitingList = () => listOf((i) => `**bold ${i}** of a page held ${Math.random()} ${"*a* word ".repeat(190)}`);

    it.each([
      ["on an idle machine", 0],
      ["where each parse takes more than a task's share of parsing", 40],
    ])("texts that cost little show whole in the first frame, waiting for no worker, %s", (_where, parseMs) => {
      let clock = 0;
      vi.spyOn(performance, "now").mockImplementation(() => (clock += parseMs));
      const log = listOf((i) => `**bold ${i}** of an ordinary page ${Math.random()}`);
      expect(log).not.toHaveClass("is-waiting");
      expect(boldOpenings(log)).toHaveLength(5);
      expect(HeldWorker.started).toHaveLength(0);
    });

    it("the list shows nothing of them until they come, then every row whole", async () => {
      const log = waitingList();
      expect(log).toHaveClass("is-waiting");
      expect(log).toHaveAttribute("aria-busy", "true");
      await waitFor(() => expect(HeldWorker.busy()).toBeDefined());
      HeldWorker.answerAll();
      expect(log).not.toHaveClass("is-waiting");
      expect(log).not.toHaveAttribute("aria-busy");
      expect(boldOpenings(log)).toHaveLength(5);
      expect(document.querySelector(".msg-waiting")).toBeNull();
    });

    it("a parse that takes long is not waited for: its row shows its text meanwhile, busy", async () => {
      vi.useFakeTimers();
      try {
        const log = waitingList();
        act(() => vi.advanceTimersByTime(REVEAL_WAIT_MS - 1));
        expect(log).toHaveClass("is-waiting");
        act(() => vi.advanceTimersByTime(1));
        expect(log).not.toHaveClass("is-waiting");
        expect(boldOpenings(log)).toHaveLength(0);
        expect(log).toHaveTextContent("**bold 4**");
        // What stands in for the parse says it is not the message yet, to a screen reader and to a test alike.
        const bodies = [...log.querySelectorAll(".md")];
        expect(bodies.length).toBeGreaterThan(0);
        for (const body of bodies) expect(body).toHaveAttribute("aria-busy", "true");
      } finally {
        vi.useRealTimers();
      }
    });
  });

  it("a long message shows folded with a button for the rest, and stays unfolded as news comes", () => {
    const long = message(1, { body: Array.from({ length: 200 }, (_, i) => `line ${i + 1}`).join("\n") });
    const { update } = renderList({ messages: [long] });
    const row = screen.getByRole("article");
    expect(row).toHaveTextContent("This message is shortened.");
    expect(row).not.toHaveTextContent("line 200");
    fireEvent.click(screen.getByRole("button", { name: "Show more" }));
    expect(row).toHaveTextContent("line 200");
    update({ messages: [long, message(2)] });
    expect(screen.getAllByRole("article")[0]).toHaveTextContent("line 200");
    expect(screen.getByRole("button", { name: "Show less" })).toHaveAttribute("aria-expanded", "true");
  });
});
