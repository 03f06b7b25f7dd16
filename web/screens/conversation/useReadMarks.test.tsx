import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConversations } from "../../data/hooks";
import { createQueryClient } from "../../data/queryClient";
import { queryKeys } from "../../data/queryKeys";
import { conversation, signedInWrapper, TEST_SERVER } from "../../data/testFixtures";
import type { Conversation } from "../../data/types";
import { useReadMarks } from "./useReadMarks";

// A service that answers each request from its state when the request comes, and holds every answer
// until the test lets it go: a list asked for before a read mark is built without it.
function heldService(markSucceeds: boolean) {
  let read = false;
  const held = new Map<string, () => void>();
  vi.stubGlobal(
    "fetch",
    vi.fn((url: string, init?: RequestInit) => {
      const path = String(url).replace(`${TEST_SERVER}/app-api/v1/`, "");
      if (init?.method === "POST" && path === "conversations/103/read") {
        if (markSucceeds) read = true;
        return new Promise<Response>((resolve) =>
          held.set("mark", () => resolve(new Response(null, { status: markSucceeds ? 204 : 500 }))),
        );
      }
      const list = [
        conversation(103, { name: "design", unread_count: read ? 0 : 3, last_read_message_id: read ? 20 : 10 }),
      ];
      return new Promise<Response>((resolve) => held.set("list", () => resolve(new Response(JSON.stringify(list)))));
    }),
  );
  return {
    release: async (name: string) => {
      await waitFor(() => expect(held.has(name)).toBe(true));
      await act(async () => {
        held.get(name)!();
        held.delete(name);
      });
    },
  };
}

let queryClient: ReturnType<typeof createQueryClient>;
beforeEach(() => {
  vi.spyOn(document, "hasFocus").mockReturnValue(true);
  queryClient = createQueryClient();
  queryClient.setQueryData<Conversation[]>(queryKeys.conversations, [
    conversation(103, { name: "design", unread_count: 3, last_read_message_id: 10 }),
  ]);
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("useReadMarks against a conversation list asked for before the mark", () => {
  it.each([
    ["the list answers first, then the mark", true, ["list", "mark"], 0],
    ["the mark answers first, then the list", true, ["mark", "list"], 0],
    ["the mark fails, then the list answers", false, ["mark", "list"], 3],
  ])("%s: the local zero stands until a later list", async (_, markSucceeds, order, later) => {
    const service = heldService(markSucceeds);
    const { result, rerender, unmount } = renderHook(
      ({ upTo }: { upTo: number | null }) => {
        useReadMarks(103, upTo);
        return useConversations();
      },
      { initialProps: { upTo: null as number | null }, wrapper: signedInWrapper(queryClient) },
    );
    const unread = () => queryClient.getQueryData<Conversation[]>(queryKeys.conversations)?.[0].unread_count;
    const refetched = result.current.refetch();
    rerender({ upTo: 20 });
    expect(unread()).toBe(0);
    for (const name of order) await service.release(name);
    await act(() => refetched);
    expect(unread()).toBe(0);
    // A list asked for after the mark settled holds what the service has.
    const again = result.current.refetch();
    await service.release("list");
    await act(() => again);
    expect(unread()).toBe(later);
    unmount();
  });
});
