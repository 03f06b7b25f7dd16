import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { stopFlash } from "../../data/approvals";
import { queryKeys } from "../../data/queryKeys";
import { currentNav, resetNav } from "../../data/router";
import { message } from "../../data/testFixtures";
import type { Timeline } from "../../data/timeline";
import type { Message, PendingApproval } from "../../data/types";
import { ApprovalsNavItem } from "../shell/ApprovalsNavItem";
import { ApprovalsPage } from "./ApprovalsPage";
import { done, failure, held, ok, renderPage } from "./testKit";

afterEach(() => {
  // An opened approval keeps looking for its row for a few seconds; that must not outlive the test.
  stopFlash();
  resetNav();
});

const approval = (id: string, change: Partial<PendingApproval> = {}): PendingApproval => ({
  pending_action_id: id,
  conversation_id: 101,
  conversation_kind: "vek_dm",
  conversation_name: "Vek",
  thread_root_id: null,
  message_id: 7,
  message: {
    body: `Body of ${id}`,
    payload: { headline: `Send **${id}**`, recipients: "team@x.io", args_summary: "Subject: Hi\nBody: 214 words" },
  },
  ...change,
});

const LIST = [
  approval("pa-1"),
  approval("pa-2", {
    conversation_kind: "channel",
    conversation_id: 102,
    conversation_name: "launch",
    thread_root_id: 55,
    message_id: 60,
    message: { body: "Post the **recap**", payload: null },
  }),
  approval("pa-3", {
    conversation_kind: "channel",
    conversation_id: 103,
    conversation_name: "design",
    message: { body: "x", payload: { headline: "" } },
  }),
];

const rows = () => [...document.querySelectorAll(".row-approval")] as HTMLElement[];
const rowOf = (title: string) => screen.getByText(title).closest("li") as HTMLElement;

describe("Approvals page", () => {
  it("says where each was asked and what it would do", async () => {
    renderPage(<ApprovalsPage />, { "GET approvals": ok(LIST) });
    await waitFor(() => expect(rows()).toHaveLength(3));
    expect(screen.getByRole("region", { name: "Needs your go-ahead" })).toBeInTheDocument();
    expect(
      rows().map((r) => [r.querySelector(".row-where")?.textContent, r.querySelector(".row-title")?.textContent]),
    ).toEqual([
      ["Your DM with Vek", "Send pa-1"],
      ["#launch, in a thread", "Post the recap"],
      ["#design", "x"],
    ]);
    expect([...rows()[0].querySelectorAll(".row-sub")].map((s) => s.textContent)).toEqual([
      "team@x.io",
      "Subject: Hi\nBody: 214 words",
    ]);
    expect(rows()[1].querySelectorAll(".row-sub")).toHaveLength(0);
    expect(
      within(rows()[0])
        .getAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual(["Your DM with Vek", "Approve", "Deny"]);
  });

  it("opens an approval asked in a thread in its channel with that thread", async () => {
    renderPage(<ApprovalsPage />, { "GET approvals": ok(LIST) });
    fireEvent.click(await screen.findByRole("button", { name: "#launch, in a thread" }));
    expect(currentNav()).toEqual({
      view: { name: "conversation", id: 102 },
      thread: { conversationId: 102, rootId: 55 },
    });
  });

  it.each([
    ["loading", held().promise, ""],
    ["failed", failure(500), ""],
    ["empty", ok([]), "Nothing is waiting on you."],
  ])("while %s the body holds %j", async (_label, answer, text) => {
    const { requested } = renderPage(<ApprovalsPage />, { "GET approvals": answer });
    await waitFor(() => expect(requested("GET", "approvals")).toBe(1));
    if (text) await screen.findByText(text);
    else await new Promise((r) => setTimeout(r, 20));
    expect(document.querySelector(".page-body")?.textContent).toBe(text);
  });

  it("a poll that fails after a good one empties the page and hides the sidebar entry", async () => {
    const { answers, queryClient } = renderPage(
      <>
        <ApprovalsNavItem />
        <ApprovalsPage />
      </>,
      { "GET approvals": ok(LIST) },
    );
    await waitFor(() => expect(rows()).toHaveLength(3));
    expect(screen.getByRole("button", { name: /Needs your go-ahead/ })).toBeInTheDocument();
    answers["GET approvals"] = failure(500);
    await act(() => queryClient.refetchQueries({ queryKey: queryKeys.approvals }));
    await waitFor(() => expect(document.querySelector(".page-body")?.textContent).toBe(""));
    expect(screen.queryByRole("button", { name: /Needs your go-ahead/ })).toBeNull();
  });

  it("keeps both buttons off from the decision until the refetched list arrives, then drops the row", async () => {
    const { answers, sent } = renderPage(<ApprovalsPage />, {
      "GET approvals": ok(LIST),
      "POST approvals/pa-1/decision": done,
    });
    await waitFor(() => expect(rows()).toHaveLength(3));
    const refetch = held();
    answers["GET approvals"] = refetch.promise;
    fireEvent.click(within(rowOf("Send pa-1")).getByRole("button", { name: "Approve" }));
    await waitFor(() => expect(sent.filter((r) => r.method === "GET" && r.path === "approvals")).toHaveLength(2));
    expect(sent.find((r) => r.method === "POST")).toEqual({
      method: "POST",
      path: "approvals/pa-1/decision",
      body: { decision: "approve" },
    });
    const approve = within(rowOf("Send pa-1")).getByRole("button", { name: "Approve" });
    const deny = within(rowOf("Send pa-1")).getByRole("button", { name: "Deny" });
    expect(approve).toHaveAttribute("aria-busy", "true");
    expect(deny).toBeDisabled();
    expect(deny).not.toHaveAttribute("aria-busy");
    expect(within(rowOf("Post the recap")).getByRole("button", { name: "Deny" })).toBeEnabled();

    refetch.release(ok(LIST.slice(1)));
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(screen.queryByText("Send pa-1")).toBeNull();
  });

  it("a decision shows at once on every cached copy of its card, also of a conversation not open", async () => {
    const { queryClient } = renderPage(<ApprovalsPage />, {
      "GET approvals": ok(LIST),
      "POST approvals/pa-2/decision": done,
      "POST approvals/pa-3/decision": done,
    });
    const pending = { pending_action_id: "pa-2", status: "pending", headline: "Post the **recap**" };
    const card = message(60, { thread_root_id: 55, author: null, kind: "approval", payload: pending });
    const cached = (messages: Message[]): Timeline => ({ messages, hasMore: false });
    queryClient.setQueryData(queryKeys.timeline(102, 55), cached([message(55), card]));
    queryClient.setQueryData(queryKeys.timeline(102, null), cached([message(55, { reply_count: 1 })]));
    // A conversation whose cached page does not hold its approval's message gains no copy of it.
    queryClient.setQueryData(queryKeys.timeline(103, null), cached([message(9, { conversation_id: 103 })]));
    await waitFor(() => expect(rows()).toHaveLength(3));
    fireEvent.click(within(rowOf("Post the recap")).getByRole("button", { name: "Deny" }));
    const payloadOf = (id: number, root: number | null) =>
      queryClient.getQueryData<Timeline>(queryKeys.timeline(102, root))?.messages.find((m) => m.id === id)?.payload;
    await waitFor(() => expect(payloadOf(60, 55)).toEqual({ ...pending, status: "denied", decided_by: "Ada Park" }));
    expect(queryClient.getQueryData<Timeline>(queryKeys.timeline(102, null))?.messages.map((m) => m.id)).toEqual([55]);
    fireEvent.click(within(rowOf("x")).getByRole("button", { name: "Approve" }));
    await waitFor(() => expect(within(rowOf("x")).getByRole("button", { name: "Approve" })).toBeEnabled());
    expect(queryClient.getQueryData<Timeline>(queryKeys.timeline(103, null))?.messages.map((m) => m.id)).toEqual([9]);
  });

  it("shows the service's sentence under a failed decision and refetches all the same", async () => {
    const { answers, requested } = renderPage(<ApprovalsPage />, {
      "GET approvals": ok(LIST),
      "POST approvals/pa-2/decision": failure(409, { error: "already_decided", message: "That was already decided." }),
      "POST approvals/pa-3/decision": failure(500),
    });
    await waitFor(() => expect(rows()).toHaveLength(3));
    fireEvent.click(within(rowOf("Post the recap")).getByRole("button", { name: "Deny" }));
    const error = await within(rowOf("Post the recap")).findByRole("alert");
    expect(error).toHaveTextContent("That was already decided.");
    expect(error).toHaveClass("field-error");
    await waitFor(() => expect(within(rowOf("Post the recap")).getByRole("button", { name: "Deny" })).toBeEnabled());
    expect(requested("GET", "approvals")).toBe(2);

    // One that somebody else decided meanwhile leaves with the refetch.
    answers["GET approvals"] = ok(LIST.slice(0, 2));
    fireEvent.click(within(rowOf("x")).getByRole("button", { name: "Approve" }));
    await waitFor(() => expect(rows()).toHaveLength(2));
  });
});
