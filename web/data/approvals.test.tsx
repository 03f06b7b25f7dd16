import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { notifyUser, showApprovalBadge } from "../desktop/bridge";
import {
  approvalHeadline,
  approvalNotificationBody,
  approvalWhere,
  flashMessage,
  isApprovalOnScreen,
  openApproval,
  stopFlash,
  useApprovalAlerts,
} from "./approvals";
import { createQueryClient } from "./queryClient";
import { queryKeys } from "./queryKeys";
import { currentNav, navigate, resetNav } from "./router";
import { useApp } from "./app";
import { approval, BEN, NORTHWIND, signedInWrapper } from "./testFixtures";
import type { PendingApproval } from "./types";

vi.mock("../desktop/bridge", async (original) => ({
  ...(await original<typeof import("../desktop/bridge")>()),
  notifyUser: vi.fn(async () => {}),
  showApprovalBadge: vi.fn(async () => {}),
}));

beforeEach(() => {
  resetNav();
  vi.mocked(notifyUser).mockClear();
  vi.mocked(showApprovalBadge).mockClear();
});
afterEach(() => {
  stopFlash();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("approval texts", () => {
  it.each<[string, Partial<PendingApproval>, string, string]>([
    ["a channel", {}, "#general", "Send the recap"],
    ["the DM", { conversation_kind: "vek_dm", conversation_name: "Vek" }, "Your DM with Vek", "Send the recap"],
    ["a thread", { thread_root_id: 1400 }, "#general, in a thread", "Send the recap"],
    ["no headline", { message: { body: "Post *this*", payload: null } }, "#general", "Post this"],
    ["an empty headline", { message: { body: "Body", payload: { headline: "" } } }, "#general", "Body"],
  ])("%s", (_label, fields, where, headline) => {
    const a = approval("pa-1", fields);
    expect(approvalWhere(a)).toBe(where);
    expect(approvalHeadline(a)).toBe(headline);
    expect(approvalNotificationBody(a)).toBe(`${where}: ${headline}`);
  });

  // The link step once searched to the end again from every "[": minutes for a megabyte.
  it("announces a headline of a megabyte with its first 160 characters", () => {
    const a = approval("pa-1", { message: { body: "", payload: { headline: "[".repeat(1_000_000) } } });
    expect(approvalNotificationBody(a)).toBe(`#general: ${"[".repeat(160)}`);
  });

  it("cuts the headline to 160 characters", () => {
    const a = approval("pa-1", { message: { body: "", payload: { headline: "x".repeat(200) } } });
    expect(approvalNotificationBody(a)).toBe(`#general: ${"x".repeat(160)}`);
  });
});

describe("isApprovalOnScreen and openApproval", () => {
  it.each([
    ["its channel open, with focus", {}, { name: "conversation", id: 102 }, null, true, true],
    ["its channel open, without focus", {}, { name: "conversation", id: 102 }, null, false, false],
    ["another channel", {}, { name: "conversation", id: 103 }, null, true, false],
    [
      "a thread approval, its thread open",
      { thread_root_id: 1400 },
      { name: "conversation", id: 103 },
      1400,
      true,
      true,
    ],
    [
      "a thread approval, only its channel open",
      { thread_root_id: 1400 },
      { name: "conversation", id: 102 },
      null,
      true,
      false,
    ],
  ] as const)("%s: %s", (_label, fields, view, rootId, focused, expected) => {
    vi.spyOn(document, "hasFocus").mockReturnValue(focused);
    navigate({ view: { ...view }, thread: rootId === null ? null : { conversationId: 102, rootId } });
    expect(isApprovalOnScreen(approval("pa-1", fields))).toBe(expected);
  });

  it("opens the conversation and thread in a new history entry and flashes the row for 2 s", () => {
    vi.useFakeTimers();
    const length = window.history.length;
    openApproval(approval("pa-1", { thread_root_id: 1400, message_id: 1501 }));
    expect(currentNav()).toEqual({
      view: { name: "conversation", id: 102 },
      thread: { conversationId: 102, rootId: 1400 },
    });
    expect(window.history.length).toBe(length + 1);
    const row = document.createElement("div");
    row.dataset.id = "1501";
    row.scrollIntoView = vi.fn();
    vi.advanceTimersByTime(300);
    document.body.append(row);
    vi.advanceTimersByTime(100);
    expect(row.scrollIntoView).toHaveBeenCalledWith({ block: "center" });
    expect(row.classList.contains("is-flash")).toBe(true);
    vi.advanceTimersByTime(2_000);
    expect(row.classList.contains("is-flash")).toBe(false);
    row.remove();
  });

  it("flashMessage gives up after 31 looks", () => {
    vi.useFakeTimers();
    const query = vi.spyOn(document, "querySelector");
    flashMessage(9, 30);
    vi.advanceTimersByTime(10_000);
    expect(query).toHaveBeenCalledTimes(31);
  });

  it("a newer flash stops the look for an earlier row that never loaded", () => {
    vi.useFakeTimers();
    flashMessage(9, 30);
    const row = document.createElement("div");
    row.dataset.id = "9";
    flashMessage(10, 0);
    document.body.append(row);
    vi.advanceTimersByTime(1_000);
    expect(row.classList.contains("is-flash")).toBe(false);
    row.remove();
  });
});

describe("useApprovalAlerts", () => {
  function setup() {
    let list: PendingApproval[] = [approval("pa-1")];
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response(JSON.stringify(list))),
    );
    const queryClient = createQueryClient();
    const hook = renderHook(() => useApprovalAlerts(), { wrapper: signedInWrapper(queryClient) });
    const arrive = async (next: PendingApproval[]) => {
      list = next;
      const calls = vi.mocked(showApprovalBadge).mock.calls.length;
      await act(() => queryClient.invalidateQueries({ queryKey: queryKeys.approvals }));
      await waitFor(() => expect(vi.mocked(showApprovalBadge).mock.calls.length).toBeGreaterThan(calls));
    };
    return { hook, arrive };
  }
  afterEach(() => vi.unstubAllGlobals());

  it("the first list sets the badge only; each later new approval raises one notification; unmount clears", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(false);
    const { hook, arrive } = setup();
    await waitFor(() => expect(showApprovalBadge).toHaveBeenLastCalledWith(1));
    expect(notifyUser).not.toHaveBeenCalled();

    await arrive([approval("pa-1"), approval("pa-2", { conversation_kind: "vek_dm", conversation_name: "Vek" })]);
    expect(showApprovalBadge).toHaveBeenLastCalledWith(2);
    expect(vi.mocked(notifyUser).mock.calls.map((c) => c.slice(0, 2))).toEqual([
      ["Needs your go-ahead", "Your DM with Vek: Send the recap"],
    ]);

    // The click action opens that approval.
    vi.mocked(notifyUser).mock.calls[0][2]!();
    expect(currentNav().view).toEqual({ name: "conversation", id: 102 });

    await arrive([approval("pa-2")]);
    expect(showApprovalBadge).toHaveBeenLastCalledWith(1);
    expect(notifyUser).toHaveBeenCalledTimes(1);

    hook.unmount();
    expect(showApprovalBadge).toHaveBeenLastCalledWith(0);
  });

  it("a click on a notification of an earlier session opens nothing", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(false);
    let list: PendingApproval[] = [approval("pa-1")];
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response(JSON.stringify(list))),
    );
    const queryClient = createQueryClient();
    const { result } = renderHook(() => (useApprovalAlerts(), useApp()), { wrapper: signedInWrapper(queryClient) });
    await waitFor(() => expect(showApprovalBadge).toHaveBeenLastCalledWith(1));
    list = [approval("pa-1"), approval("pa-2", { conversation_id: 103 })];
    await act(() => queryClient.invalidateQueries({ queryKey: queryKeys.approvals }));
    await waitFor(() => expect(notifyUser).toHaveBeenCalledTimes(1));
    const click = vi.mocked(notifyUser).mock.calls[0][2]!;

    await act(() => result.current.signOut());
    await act(() => result.current.signedIn({ token: "tok2", user: BEN, workspace: NORTHWIND }, result.current.api));
    click();
    expect(currentNav()).toEqual({ view: { name: "home" }, thread: null });
  });

  it("an approval whose conversation is on screen with focus is not announced", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    navigate({ view: { name: "conversation", id: 102 } });
    const { arrive } = setup();
    await waitFor(() => expect(showApprovalBadge).toHaveBeenLastCalledWith(1));
    await arrive([approval("pa-1"), approval("pa-2"), approval("pa-3", { conversation_id: 103 })]);
    expect(vi.mocked(notifyUser).mock.calls.map((c) => c[1])).toEqual(["#general: Send the recap"]);
  });
});
