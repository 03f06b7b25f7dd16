import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, expect, it, vi } from "vitest";
import { ApiClient } from "../../data/api";
import { AppProvider, useApp } from "../../data/app";
import { createQueryClient } from "../../data/queryClient";
import { queryKeys } from "../../data/queryKeys";
import { message } from "./testKit";
import { useMessagePatch } from "./useMessagePatch";

afterEach(() => vi.unstubAllGlobals());

it("a decision answered after a sign-out patches nothing of the next session", async () => {
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => new Response(null, { status: 204 })),
  );
  const api = new ApiClient("https://svc.test", () => "tok");
  const queryClient = createQueryClient();
  const workspace = { id: 1, name: "Northwind" };
  const session = { token: "tok1", user: { id: 11, display_name: "Ada Park", role: "admin" }, workspace };
  const wrapper = ({ children }: { children: ReactNode }) => (
    <AppProvider api={api} realtime={null} initialSession={session} queryClient={queryClient}>
      {children}
    </AppProvider>
  );
  const { result } = renderHook(() => ({ app: useApp(), patch: useMessagePatch() }), { wrapper });
  const { patchPayload } = result.current.patch; // held by a card whose request is still out

  await act(() => result.current.app.signOut());
  await act(() =>
    result.current.app.signedIn(
      { token: "tok2", user: { id: 12, display_name: "Ben", role: "member" }, workspace },
      api,
    ),
  );
  const key = queryKeys.timeline(7);
  const card = message(5, "approval", { status: "pending" });
  queryClient.setQueryData(key, { messages: [card], hasMore: false });
  act(() => patchPayload(card, { status: "approved_once" }));
  expect(queryClient.getQueryData(key)).toEqual({ messages: [card], hasMore: false });

  // The next session's own cards still patch.
  act(() => result.current.patch.patchPayload(card, { status: "approved_once" }));
  expect(queryClient.getQueryData<{ messages: { payload: unknown }[] }>(key)?.messages[0].payload).toEqual({
    status: "approved_once",
  });
});
