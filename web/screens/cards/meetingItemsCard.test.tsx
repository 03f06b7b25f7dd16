import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { queryKeys } from "../../data/queryKeys";
import { currentNav, navigate, resetNav } from "../../data/router";
import { message, renderCards } from "./testKit";

const items = [
  { id: "ai-1", text: "Share the icons", owner_hint: "Chloe", status: "offered", run_id: null },
  { id: "ai-2", text: "Book the room", owner_hint: null, status: "declined", run_id: null },
];

beforeEach(() => resetNav());

describe("the meeting follow-up card", () => {
  it("decides an item in place, patches its message and reloads the meeting", async () => {
    const { row, cached, queryClient } = renderCards(
      [message(1, "meeting_action_items", { meeting_id: "m5", title: "  ", headline: "Two **follow-ups**", items })],
      (method, path) =>
        method === "POST" && path === "meetings/m5/action_items/ai-1/decision"
          ? { status: 200, body: { action_item: { ...items[0], status: "accepted", run_id: "r9" } } }
          : { status: 404 },
    );
    queryClient.setQueryData(queryKeys.meeting("m5"), { meeting: { id: "m5" } });
    const card = within(row(1)).getByRole("region", { name: "Meeting action items" });
    expect(card.querySelector(".card-kicker")).toHaveTextContent("Meeting notes");
    expect(card.querySelector("strong")).toHaveTextContent("follow-ups");
    expect(within(card).getByText("Skipped")).toBeInTheDocument();

    fireEvent.click(within(card).getByRole("button", { name: "Do it" }));
    expect(await within(card).findByText("Vek is on it. His answer comes in your Vek DM.")).toBeInTheDocument();
    await waitFor(() =>
      expect((cached(1)?.payload as { items: { status: string; run_id: unknown }[] }).items[0]).toMatchObject({
        status: "accepted",
        run_id: "r9",
      }),
    );
    expect(queryClient.getQueryState(queryKeys.meeting("m5"))?.isInvalidated).toBe(true);

    navigate({ thread: { conversationId: 7, rootId: 1 } });
    fireEvent.click(within(card).getByRole("button", { name: "Open the notes" }));
    expect(currentNav()).toEqual({ view: { name: "meeting", id: "m5" }, thread: null });
  });

  it("shows the body when there is no headline, and the empty-list hint", () => {
    renderCards([message(2, "meeting_action_items", { meeting_id: "m5", title: "Standup", items: [] })]);
    expect(screen.getByText("Body of 2")).toBeInTheDocument();
    expect(screen.getByText("No action items came out of this meeting.")).toBeInTheDocument();
    expect(document.querySelector(".card-kicker")).toHaveTextContent("Standup");
  });
});
