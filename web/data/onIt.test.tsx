import { act, renderHook, waitFor } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  anchorOnIt,
  clearOnIt,
  clearOnItOnAnswer,
  expectsAnswer,
  markOnIt,
  ON_IT_TIMEOUT_MS,
  useOnIt,
  type OnItEntry,
} from "./onIt";
import { createQueryClient } from "./queryClient";
import { queryKeys } from "./queryKeys";
import { message } from "./testFixtures";

let queryClient: ReturnType<typeof createQueryClient>;
const entry = (c: number, root: number | null = null) =>
  queryClient.getQueryData<OnItEntry | null>(queryKeys.vekPending(c, root)) ?? null;

beforeEach(() => {
  vi.useFakeTimers();
  queryClient = createQueryClient();
});
afterEach(() => vi.useRealTimers());

describe("expectsAnswer", () => {
  it.each([
    ["hello", { isDm: true, threadRootId: null }, true],
    ["hello", { isDm: false, threadRootId: 5 }, true],
    ["hello @Vek", { isDm: false, threadRootId: null }, true],
    ["hello", { isDm: false, threadRootId: null }, false],
    ["mail@vek.example", { isDm: false, threadRootId: null }, false],
  ])("%j in %j: %s", (text, where, expected) => {
    expect(expectsAnswer(text, where)).toBe(expected);
  });
});

describe("on-it entries", () => {
  it("tokens grow by one; an entry starts anchored at its thread root, or unanchored at the top level", () => {
    const first = markOnIt(queryClient, 101, null);
    const second = markOnIt(queryClient, 102, 7);
    expect(second).toBe(first + 1);
    expect(entry(101)).toEqual({ token: first, anchor: null });
    expect(entry(102, 7)).toEqual({ token: second, anchor: 7 });
  });

  it("clears itself after the time-out, but a newer send's entry outlives the older timer", () => {
    const first = markOnIt(queryClient, 101, null);
    vi.advanceTimersByTime(ON_IT_TIMEOUT_MS - 1_000);
    expect(entry(101)?.token).toBe(first);
    const second = markOnIt(queryClient, 101, null);
    anchorOnIt(queryClient, 101, null, second, 900);
    vi.advanceTimersByTime(1_000);
    expect(entry(101)).toEqual({ token: second, anchor: 900 });
    vi.advanceTimersByTime(ON_IT_TIMEOUT_MS - 1_000);
    expect(entry(101)).toBeNull();
  });

  it("anchors only the entry of its token, and only once", () => {
    const first = markOnIt(queryClient, 101, null);
    anchorOnIt(queryClient, 101, null, first + 1, 5);
    expect(entry(101)?.anchor).toBeNull();
    anchorOnIt(queryClient, 101, null, first, 5);
    anchorOnIt(queryClient, 101, null, first, 6);
    expect(entry(101)?.anchor).toBe(5);
    clearOnIt(queryClient, 101, null, first + 1);
    expect(entry(101)).not.toBeNull();
    clearOnIt(queryClient, 101, null, first);
    expect(entry(101)).toBeNull();
  });

  const vek = (fields: Parameters<typeof message>[1]) =>
    message(2000, { conversation_id: 101, author: null, ...fields });
  it.each([
    ["Vek's top-level message clears an anchored top-level entry", { thread_root_id: null }, null, 900, true],
    ["Vek's reply in the posted message's thread clears it", { thread_root_id: 900 }, null, 900, true],
    ["Vek's reply in another thread leaves it", { thread_root_id: 800 }, null, 900, false],
    ["any Vek message clears a top-level entry not anchored yet", { thread_root_id: 800 }, null, null, true],
    ["Vek's reply in the thread clears the thread's entry", { thread_root_id: 7 }, 7, 7, true],
    ["Vek's top-level message leaves a thread's entry", { thread_root_id: null }, 7, 7, false],
    [
      "a person's message clears nothing",
      { thread_root_id: null, author: { id: 12, display_name: "Ben" } },
      null,
      900,
      false,
    ],
    ["a message of another conversation clears nothing", { conversation_id: 102 }, null, 900, false],
  ] as const)("%s", (_label, fields, root, anchor, cleared) => {
    const token = markOnIt(queryClient, 101, root);
    if (anchor !== null && root === null) anchorOnIt(queryClient, 101, null, token, anchor);
    clearOnItOnAnswer(queryClient, vek(fields));
    expect(entry(101, root) === null).toBe(cleared);
  });

  it("clears entries whose key holds the conversation id as text", () => {
    markOnIt(queryClient, "101" as unknown as number, null);
    clearOnItOnAnswer(queryClient, vek({}));
    expect(queryClient.getQueryData(queryKeys.vekPending("101"))).toBeNull();
  });

  it("useOnIt follows the entry without fetching", async () => {
    vi.useRealTimers();
    const wrapper = ({ children }: { children: ReactNode }) => (
      <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>
    );
    const { result } = renderHook(() => useOnIt(101, null), { wrapper });
    expect(result.current).toBe(false);
    let token = 0;
    act(() => {
      token = markOnIt(queryClient, 101, null);
    });
    await waitFor(() => expect(result.current).toBe(true));
    act(() => clearOnIt(queryClient, 101, null, token));
    await waitFor(() => expect(result.current).toBe(false));
  });
});
