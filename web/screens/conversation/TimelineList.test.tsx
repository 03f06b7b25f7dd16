import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { QueryClient } from "@tanstack/react-query";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ADA, message, signedInWrapper } from "../../data/testFixtures";
import { LOCAL_ID_BASE } from "../../data/timeline";
import type { Message } from "../../data/types";
import { queueDraw } from "../../ui/drawQueue";
import { TimelineList, type TimelineListProps } from "./TimelineList";
import { FIRST_ROWS } from "./useRowsDrawnLate";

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

/** jsdom lays nothing out: the scroll area reports the sizes a test gives it. */
function fakeScrollArea(height: number) {
  const el = screen.getByRole("log");
  const size = { height };
  Object.defineProperty(el, "scrollHeight", { configurable: true, get: () => size.height });
  Object.defineProperty(el, "clientHeight", { configurable: true, get: () => 600 });
  const list = el.querySelector(".msg-list")!;
  list.getBoundingClientRect = () => ({ height: size.height }) as DOMRect;
  return {
    el,
    grow: (by: number) => (size.height += by),
    scrollTo: (top: number) => {
      el.scrollTop = top;
      fireEvent.scroll(el);
    },
  };
}

const jump = () => screen.queryByRole("button", { name: /Jump to latest|new message/ });

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("TimelineList", () => {
  it("scrolled up, another's message raises the count; the user's own send brings the view down instead", () => {
    const messages = history(20);
    const { update } = renderList({ messages });
    const area = fakeScrollArea(5000);
    area.scrollTo(1000);
    expect(jump()).toHaveTextContent("Jump to latest");

    const fromBen = [...messages, message(21, { author: BEN })];
    area.grow(80);
    update({ messages: fromBen });
    expect(jump()).toHaveTextContent("1 new message");

    const optimistic = message(LOCAL_ID_BASE + 1, { author: { id: ADA.id, display_name: ADA.display_name } });
    area.grow(80);
    update({ messages: [...fromBen, optimistic] });
    expect(jump()).toBeNull();
    expect(area.el.scrollTop).toBe(5160);
    expect(document.querySelector(`[data-id="${LOCAL_ID_BASE + 1}"]`)).toHaveClass("msg", "msg-person", "is-sending");
  });

  it("a scroll of the user's that its event has not told yet is not undone by a body drawn meanwhile", async () => {
    // Told of nothing: the list follows its content after each draw.
    vi.stubGlobal(
      "ResizeObserver",
      class {
        observe() {}
        unobserve() {}
        disconnect() {}
      },
    );
    const messages = history(20);
    const { update } = renderList({ messages });
    await waitFor(() => expect(screen.getAllByRole("article")).toHaveLength(20));
    const area = fakeScrollArea(5000);
    update({ messages: [...messages] }); // a layout that sees the faked height
    area.scrollTo(4400);
    area.el.scrollTop = 1000;
    await act(() => new Promise<void>((resolve) => queueDraw(resolve)));
    expect(area.el.scrollTop).toBe(1000);
    await waitFor(() => expect(jump()).toHaveTextContent("Jump to latest"));
  });

  it("Jump to latest scrolls down and clears the count", () => {
    const messages = history(20);
    const { update } = renderList({ messages });
    const area = fakeScrollArea(5000);
    area.scrollTo(0);
    update({ messages: [...messages, message(21)] });
    update({ messages: [...messages, message(21), message(22)] });
    expect(jump()).toHaveTextContent("2 new messages");
    const scrollTo = vi.fn();
    area.el.scrollTo = scrollTo;
    fireEvent.click(jump()!);
    expect(scrollTo).toHaveBeenCalledWith({ top: 5000, behavior: "smooth" });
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

  it("loads older pages while the top is near and keeps the view in place as their rows are drawn", async () => {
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
    const { update } = renderList({ messages, hasMore: true, onLoadOlder });
    await waitFor(() => expect(screen.getAllByRole("article")).toHaveLength(10));
    const area = fakeScrollArea(3000);
    update({ messages: [...messages] }); // a layout that sees the faked height
    area.scrollTo(900);
    act(() => observed.at(-1)!([{ isIntersecting: true } as IntersectionObserverEntry], {} as IntersectionObserver));
    expect(onLoadOlder).toHaveBeenCalledTimes(1);
    // The older page's rows are drawn a few at a time above the view; the view stays on what it showed.
    update({ messages: history(20), hasMore: false });
    area.grow(1500);
    await waitFor(() => expect(screen.getAllByRole("article")).toHaveLength(20));
    expect(area.el.scrollTop).toBe(2400);
    expect(jump()).toHaveTextContent("Jump to latest");
  });

  it("opens a page at its bottom rows and draws the rows above in later tasks, asking for no older page meanwhile", async () => {
    const onLoadOlder = vi.fn();
    const observers: string[] = [];
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        observe(el: Element) {
          observers.push(el.className);
        }
        disconnect() {}
      },
    );
    renderList({ messages: history(50), hasMore: true, onLoadOlder });
    const ids = () => screen.getAllByRole("article").map((row) => Number(row.getAttribute("data-id")));
    expect(ids()).toEqual(Array.from({ length: FIRST_ROWS }, (_, i) => 51 - FIRST_ROWS + i));
    expect(observers).not.toContain("msg-top");
    expect(screen.getByRole("log")).toHaveAttribute("aria-busy", "true");
    await waitFor(() => expect(ids()).toHaveLength(50));
    expect(screen.getByRole("log")).not.toHaveAttribute("aria-busy");
    expect(ids()).toEqual(Array.from({ length: 50 }, (_, i) => i + 1));
    expect(observers).toContain("msg-top");
  });

  it("a thread keeps its root first while its replies are drawn", async () => {
    const root = message(1, { reply_count: 30 });
    const replies = Array.from({ length: 30 }, (_, i) => message(i + 2, { thread_root_id: 1 }));
    renderList({ messages: [root, ...replies], variant: "thread", label: "Thread messages" });
    const rows = () => screen.getAllByRole("article");
    expect(rows()[0]).toHaveClass("msg-root");
    expect(rows()).toHaveLength(1 + FIRST_ROWS);
    await waitFor(() => expect(rows()).toHaveLength(31));
    expect(rows()[0]).toHaveClass("msg-root");
  });
});
