import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "../../data/api";
import { queryKeys } from "../../data/queryKeys";
import { refetchTimelines } from "../../data/realtimeSync";
import { currentNav, resetNav } from "../../data/router";
import { ADA, conversation, message, TEST_SERVER } from "../../data/testFixtures";
import { LOCAL_ID_BASE, type Timeline } from "../../data/timeline";
import type { Conversation, Message } from "../../data/types";
import { renderSignedIn, type Routes } from "../shell/testApp";
import { ConversationPane } from "./ConversationPane";

const DM = conversation(101, { kind: "vek_dm", name: "Vek", unread_count: 2 });
const GENERAL = conversation(102, { name: "general", unread_count: 3 });
const page = (messages: Message[], has_more = false) => ({ body: { messages, has_more } });

let focused = true;
beforeEach(() => {
  focused = true;
  vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
  resetNav();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function renderPane(c: Conversation, routes: Routes) {
  const view = renderSignedIn(<ConversationPane conversation={c} />, {
    routes: { members: { body: [] }, [`POST conversations/${c.id}/read`]: { status: 204 }, ...routes },
  });
  view.queryClient.setQueryData(queryKeys.conversations, [DM, GENERAL]);
  const marks = () => view.requests.filter((r) => r.method === "POST" && r.path.endsWith("/read")).map((r) => r.body);
  const cached = () =>
    view.queryClient.getQueryData<Conversation[]>(queryKeys.conversations)!.find((x) => x.id === c.id);
  return { ...view, marks, cached };
}

describe("ConversationPane", () => {
  it("the DM: a skeleton while loading, then the messages, the intro, no thread links, and a read mark", async () => {
    const { marks, cached } = renderPane(DM, {
      "conversations/101/messages": page([message(5, { conversation_id: 101, reply_count: 3 })]),
    });
    expect(document.querySelector(".pane-state[aria-busy=true] .skeleton")).toBeInTheDocument();
    expect(screen.getByRole("region", { name: "Conversation with Vek" })).toBeInTheDocument();
    await screen.findByRole("log", { name: "Messages in your conversation with Vek" });
    expect(screen.getByRole("heading", { name: "This is your conversation with Vek" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /repl/i })).toBeNull();
    expect(screen.getByRole("textbox", { name: "Message Vek" })).toHaveAttribute("placeholder", "Message Vek");
    await waitFor(() => expect(marks()).toEqual([{ message_id: 5 }]));
    expect(cached()).toMatchObject({ unread_count: 0, last_read_message_id: 5 });
  });

  it("optimistic copies never become read marks; unfocused nothing is marked until the window is focused", async () => {
    const local = message(LOCAL_ID_BASE + 1, { conversation_id: 102, author: ADA });
    const { marks, queryClient } = renderPane(GENERAL, { "conversations/102/messages": page([]) });
    await screen.findByRole("heading", { name: "This is the start of #general" });
    const holds = async (messages: Message[]) =>
      act(async () => {
        queryClient.setQueryData<Timeline>(queryKeys.timeline(102), { messages, hasMore: false });
        await new Promise((resolve) => setTimeout(resolve, 20)); // the cache tells its observers later
      });
    await holds([local]);
    expect(screen.getAllByRole("article")).toHaveLength(1);
    expect(marks()).toEqual([]);
    focused = false;
    await holds([message(7), local]);
    expect(marks()).toEqual([]);
    focused = true;
    act(() => void window.dispatchEvent(new Event("focus")));
    act(() => void window.dispatchEvent(new Event("focus")));
    await waitFor(() => expect(marks()).toEqual([{ message_id: 7 }, { message_id: 7 }]));
  });

  it("a channel opens a thread from a message, keeping the view", async () => {
    renderPane(GENERAL, { "conversations/102/messages": page([message(8, { reply_count: 1 })]) });
    fireEvent.click(await screen.findByRole("button", { name: "1 reply" }));
    expect(currentNav().thread).toEqual({ conversationId: 102, rootId: 8 });
    expect(screen.getByText("Mention @Vek to bring him in.")).toBeInTheDocument();
  });

  it("a first load that fails says so, and Try again loads it", async () => {
    let fail = true;
    renderPane(GENERAL, {
      "conversations/102/messages": () => (fail ? { status: 500, body: {} } : page([message(9)])),
    });
    const retry = await screen.findByRole("button", { name: "Try again" });
    expect(screen.getByText("This conversation did not load.")).toBeInTheDocument();
    fail = false;
    fireEvent.click(retry);
    await screen.findByRole("article");
    expect(screen.queryByText("This conversation did not load.")).toBeNull();
  });

  it("a refetch that fails keeps the messages shown and says the conversation did not refresh", async () => {
    let fail = false;
    const { queryClient } = renderPane(GENERAL, {
      "conversations/102/messages": () => (fail ? { status: 503, body: {} } : page([message(9)])),
    });
    await screen.findByRole("article");
    fail = true;
    refetchTimelines(new ApiClient(TEST_SERVER, () => "tok"), queryClient, ADA.id, () => true);
    await screen.findByText("This conversation did not refresh. Newer messages may be missing.");
    expect(screen.getAllByRole("article")).toHaveLength(1);
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(screen.queryByText(/did not refresh/)).toBeNull());
    expect(screen.getAllByRole("article")).toHaveLength(1);
  });
});
