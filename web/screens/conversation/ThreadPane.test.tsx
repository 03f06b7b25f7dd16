import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { queryKeys } from "../../data/queryKeys";
import { applyEventToTimelines } from "../../data/timelineEvents";
import { currentNav, navigate, resetNav } from "../../data/router";
import { ADA, conversation, message } from "../../data/testFixtures";
import type { Message } from "../../data/types";
import { renderSignedIn, type Routes } from "../shell/testApp";
import { ThreadPane } from "./ThreadPane";

const GENERAL = conversation(102, { name: "general" });
const ROOT = message(1400, { body: "Who covers Friday?", reply_count: 60 });
const reply = (id: number, fields: Partial<Message> = {}) => message(id, { thread_root_id: 1400, ...fields });
const page = (messages: Message[], has_more = false) => ({ body: { messages, has_more } });

beforeEach(() => {
  resetNav();
  vi.stubGlobal("matchMedia", (query: string) => ({ matches: false, media: query }));
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function renderThread(routes: Routes, cachedTop?: Message[]) {
  const view = renderSignedIn(<ThreadPane conversation={GENERAL} rootId={1400} />, {
    routes: { members: { body: [] }, ...routes },
  });
  if (cachedTop) view.queryClient.setQueryData(queryKeys.timeline(102), { messages: cachedTop, hasMore: false });
  return view;
}

const rows = () => screen.getAllByRole("article");

describe("ThreadPane", () => {
  it("shows the root first and its replies; without Vek the placeholder is Reply and the hint shows", async () => {
    renderThread({ "conversations/102/messages?thread_root_id=1400": page([ROOT, reply(1401)]) });
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(rows()[0]).toHaveClass("msg-root");
    expect(screen.getByText("1 reply")).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Thread #general" })).toBeInTheDocument();
    const field = screen.getByRole("textbox", { name: "Reply in thread" });
    expect(field).toHaveAttribute("placeholder", "Reply");
    await userEvent.type(field, "count me in");
    expect(document.querySelector(".composer-hint")).toHaveTextContent("Vek only reads channel messages");
  });

  it("once Vek has spoken in the thread, the placeholder invites more and no hint shows", async () => {
    renderThread({
      "conversations/102/messages?thread_root_id=1400": page([ROOT, reply(1401, { author: null, kind: "text" })]),
    });
    const field = await screen.findByRole("textbox", { name: "Reply in thread" });
    await waitFor(() => expect(field).toHaveAttribute("placeholder", "Reply, or tell Vek more"));
    await userEvent.type(field, "and the weekend?");
    expect(document.querySelector(".composer-hint")).toHaveTextContent("");
  });

  it("a root its page does not reach is fetched on its own and stands first", async () => {
    const replies = [reply(1441), reply(1442)];
    const { requests } = renderThread({
      "conversations/102/messages?thread_root_id=1400": page(replies, true),
      "conversations/102/messages?before=1401": page([message(1399), ROOT]),
    });
    await waitFor(() => expect(rows()).toHaveLength(3));
    expect(rows()[0]).toHaveClass("msg-root");
    expect(rows()[0]).toHaveTextContent("Who covers Friday?");
    expect(requests.map((r) => r.path)).toContain("conversations/102/messages?before=1401");
  });

  it("a root cached in the conversation's timeline is not fetched again", async () => {
    const { requests } = renderThread({ "conversations/102/messages?thread_root_id=1400": page([reply(1441)], true) }, [
      ROOT,
    ]);
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(rows()[0]).toHaveTextContent("Who covers Friday?");
    expect(requests.some((r) => r.path.includes("before=1401"))).toBe(false);
  });

  it("Close ends the thread in place of the current history entry", async () => {
    navigate({ view: { name: "conversation", id: 102 }, thread: { conversationId: 102, rootId: 1400 } });
    const length = window.history.length;
    renderThread({ "conversations/102/messages?thread_root_id=1400": page([ROOT]) });
    fireEvent.click(screen.getByRole("button", { name: "Close thread" }));
    expect(currentNav()).toEqual({ view: { name: "conversation", id: 102 }, thread: null });
    expect(window.history.length).toBe(length);
  });
});

describe("ThreadPane root from the conversation", () => {
  it("follows the conversation's copy of a root its page does not reach, as a decision or an edit changes it", async () => {
    const { queryClient } = renderThread(
      { "conversations/102/messages?thread_root_id=1400": page([reply(1441)], true) },
      [ROOT],
    );
    await waitFor(() => expect(rows()).toHaveLength(2));
    act(() =>
      queryClient.setQueryData(queryKeys.timeline(102), {
        messages: [{ ...ROOT, body: "Who covers Friday and Saturday?" }],
        hasMore: false,
      }),
    );
    await waitFor(() => expect(rows()[0]).toHaveTextContent("Who covers Friday and Saturday?"));
  });
});

describe("ThreadPane root fetched on its own", () => {
  const farRoot = (fields: Partial<Message>) => message(1400, { author: null, reply_count: 60, ...fields });
  const routesFor = (root: Message) => ({
    "conversations/102/messages?thread_root_id=1400": page([reply(1441)], true),
    "conversations/102/messages?before=1401": page([root]),
    "POST approvals/pa-1/decision": { status: 204 },
    "POST runs/77/stop": { status: 204 },
    "POST runs/77/free_rerun": { status: 204 },
  });

  it.each<[string, Partial<Message>, () => Promise<void>, string]>([
    [
      "a decision",
      { kind: "approval", payload: { pending_action_id: "pa-1", status: "pending", headline: "Send the recap" } },
      async () => void fireEvent.click(screen.getByRole("button", { name: "Approve" })),
      "Approved by Ada Park",
    ],
    [
      "Stop",
      { kind: "working", run_id: 77, payload: { state: "working", stoppable: true, lines: [] } },
      async () => void fireEvent.click(screen.getByRole("button", { name: "Stop" })),
      "Stopped",
    ],
    [
      "the free rerun",
      { kind: "answer", run_id: 77, body: "Here it is.", payload: { free_rerun: "offered" } },
      async () => {
        fireEvent.click(screen.getByRole("button", { name: "Not right? Rerun free" }));
        await userEvent.type(screen.getByRole("textbox", { name: "What was wrong?" }), "wrong week");
        fireEvent.click(screen.getByRole("button", { name: "Rerun free" }));
      },
      "Rerunning free. A fresh answer is on its way.",
    ],
  ])("shows %s at once, and still after the thread is opened again", async (_name, fields, press, shown) => {
    const view = renderThread(routesFor(farRoot(fields)));
    await waitFor(() => expect(rows()).toHaveLength(2));
    await press();
    await waitFor(() => expect(rows()[0]).toHaveTextContent(shown));
    view.rerender(<div />);
    view.rerender(<ThreadPane conversation={GENERAL} rootId={1400} />);
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(rows()[0]).toHaveTextContent(shown);
  });

  it("takes the service's later update", async () => {
    const root = farRoot({ kind: "approval", payload: { pending_action_id: "pa-1", status: "pending" } });
    const { queryClient } = renderThread(routesFor(root));
    await waitFor(() => expect(rows()).toHaveLength(2));
    const update = { ...root, payload: { pending_action_id: "pa-1", status: "denied", decided_by: "Ben" } };
    act(() => applyEventToTimelines(queryClient, { type: "message.updated", message: update }, ADA.id));
    await waitFor(() => expect(rows()[0]).toHaveTextContent("Denied by Ben"));
  });
});
