import { QueryClient } from "@tanstack/react-query";
import { afterEach, describe, expect, it, vi } from "vitest";
import { queryKeys } from "../../data/queryKeys";
import { CONNECT_POLL_INTERVAL, waitUntilConnected } from "./connectPoll";
import * as fixtures from "./fixtures";

afterEach(() => {
  vi.useRealTimers();
});

/** Runs a poll against a cached list that says connected from the given check on (never for null). */
async function poll(connectsOnCheck: number | null) {
  vi.useFakeTimers();
  const client = new QueryClient();
  let checks = -1; // the first fetch fills the cache; it is not a check
  await client.fetchQuery({
    queryKey: queryKeys.connections,
    queryFn: async () => {
      checks += 1;
      const connected = connectsOnCheck !== null && checks >= connectsOnCheck;
      return [{ ...fixtures.connections[1], connected }];
    },
  });
  let result: boolean | null = null;
  void waitUntilConnected(client, "github").then((r) => (result = r));
  let elapsed = 0;
  while (result === null && elapsed < 200_000) {
    await vi.advanceTimersByTimeAsync(1_000);
    elapsed += 1_000;
  }
  // Nothing more is checked once the poll has ended.
  await vi.advanceTimersByTimeAsync(10 * CONNECT_POLL_INTERVAL);
  return { result, checks, elapsed };
}

describe("waitUntilConnected", () => {
  it("ends at the check that finds the app connected, about 15 s after the browser opened", async () => {
    expect(await poll(5)).toEqual({ result: true, checks: 5, elapsed: 15_000 });
  });

  it("gives up after the 41st check, about 123 s after the browser opened", async () => {
    expect(await poll(null)).toEqual({ result: false, checks: 41, elapsed: 123_000 });
  });

  it("refetches a list no page is watching", async () => {
    // fetchQuery leaves the query without observers, like a poll whose page was closed.
    expect((await poll(1)).checks).toBe(1);
  });
});
