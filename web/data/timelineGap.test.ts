import { describe, expect, it, vi } from "vitest";
import { ApiClient } from "./api";
import { fetchTimeline } from "./hooks";
import { createQueryClient } from "./queryClient";
import { queryKeys } from "./queryKeys";
import { message, TEST_SERVER } from "./testFixtures";
import { LOCAL_ID_BASE, type Timeline } from "./timeline";
import { MAX_GAP_PAGES, reachCached } from "./timelineGap";
import type { MessagePage } from "./types";

/** A service holding messages `from` to `to`, answering pages of `size` newest first as the client asks. */
function service(from: number, to: number, size = 50) {
  const ids = Array.from({ length: to - from + 1 }, (_, i) => from + i);
  const pageBefore = (before = Infinity): MessagePage => {
    const older = ids.filter((id) => id < before);
    return { messages: older.slice(-size).map((id) => message(id)), has_more: older.length > size };
  };
  return { newest: pageBefore(), fetchBefore: vi.fn(async (before: number) => pageBefore(before)) };
}

const cachedRange = (from: number, to: number, hasMore = true): Timeline => ({
  messages: Array.from({ length: to - from + 1 }, (_, i) => message(from + i)),
  hasMore,
});
const ids = (messages: { id: number }[]) => messages.map((m) => m.id).sort((a, b) => a - b);

describe("reachCached", () => {
  it.each([
    ["nothing cached", undefined, 0],
    ["the page's oldest is cached", cachedRange(900, 960), 0],
    ["only newer messages are cached", cachedRange(990, 1000), 0],
  ])("%s: the newest page is enough", async (_label, cached, pages) => {
    const s = service(1, 1000);
    const result = await reachCached(cached, s.newest, s.fetchBefore);
    expect(s.fetchBefore).toHaveBeenCalledTimes(pages);
    expect(result.fresh).toBe(false);
  });

  it("pages back from the newest page until it meets what was loaded before the outage", async () => {
    const s = service(1, 1000);
    const result = await reachCached(cachedRange(700, 820), s.newest, s.fetchBefore);
    // 951-1000 came first; 901-950, 851-900 and 801-850 reach back to 820.
    expect(s.fetchBefore.mock.calls.map(([before]) => before)).toEqual([951, 901, 851]);
    expect(ids(result.messages)).toEqual(Array.from({ length: 200 }, (_, i) => 801 + i));
    expect(result.fresh).toBe(false);
  });

  it("an optimistic copy is no evidence of what was loaded", async () => {
    const s = service(1, 1000);
    const cached = { messages: [message(100), message(LOCAL_ID_BASE + 1)], hasMore: false };
    const result = await reachCached(cached, s.newest, s.fetchBefore, 2);
    expect(s.fetchBefore).toHaveBeenCalledTimes(2);
    expect(result).toMatchObject({ fresh: true, hasMore: true });
  });

  it(`starts afresh when ${MAX_GAP_PAGES} pages do not reach back`, async () => {
    const s = service(1, 5000);
    const result = await reachCached(cachedRange(100, 150), s.newest, s.fetchBefore);
    expect(s.fetchBefore).toHaveBeenCalledTimes(MAX_GAP_PAGES);
    expect(result.messages).toHaveLength(50 * (MAX_GAP_PAGES + 1));
    expect(result).toMatchObject({ fresh: true, hasMore: true });
  });
});

describe("fetchTimeline after an outage", () => {
  function stubService(s: ReturnType<typeof service>) {
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string) => {
        const before = new URL(url).searchParams.get("before");
        const body = before ? await s.fetchBefore(Number(before)) : s.newest;
        return new Response(JSON.stringify(body), { status: 200 });
      }),
    );
  }
  const api = new ApiClient(TEST_SERVER, () => "tok");
  const scope = { threadRootId: null, viewerId: 11 };

  it("leaves no message missing between what was loaded and the newest page", async () => {
    const queryClient = createQueryClient();
    queryClient.setQueryData(queryKeys.timeline(102), cachedRange(601, 650));
    stubService(service(1, 800));
    const timeline = await fetchTimeline(api, queryClient, 102, null, scope);
    expect(ids(timeline.messages)).toEqual(Array.from({ length: 200 }, (_, i) => 601 + i));
    expect(timeline.hasMore).toBe(true);
    vi.unstubAllGlobals();
  });

  it("too far apart, the timeline starts afresh from the newest pages and keeps its optimistic copies", async () => {
    const queryClient = createQueryClient();
    const local = message(LOCAL_ID_BASE + 3);
    queryClient.setQueryData(queryKeys.timeline(102), {
      messages: [...cachedRange(1, 40).messages, local],
      hasMore: false,
    });
    stubService(service(1, 9000));
    const timeline = await fetchTimeline(api, queryClient, 102, null, scope);
    const server = timeline.messages.filter((m) => m.id < LOCAL_ID_BASE);
    expect(server[0].id).toBe(9000 - 50 * (MAX_GAP_PAGES + 1) + 1);
    expect(server.at(-1)!.id).toBe(9000);
    expect(timeline.messages.at(-1)).toBe(local);
    expect(timeline.hasMore).toBe(true);
    vi.unstubAllGlobals();
  });
});
