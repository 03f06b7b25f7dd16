// While the person finishes connecting in the browser, the list is fetched again until the app shows up.
import type { QueryClient } from "@tanstack/react-query";
import { queryKeys } from "../../data/queryKeys";
import type { Connection, Id } from "../../data/types";
import { sameId } from "../../data/ids";

export const CONNECT_POLL_INTERVAL = 3_000;
export const CONNECT_POLL_LIMIT = 40;

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Checks every three seconds until the app is connected or the 41st check has run. It runs to its end
 * even when the page is gone, so every list is refetched, not only the one on screen.
 */
export async function waitUntilConnected(queryClient: QueryClient, connectorId: Id): Promise<boolean> {
  for (let count = 1; ; count++) {
    await pause(CONNECT_POLL_INTERVAL);
    await queryClient.invalidateQueries({ queryKey: queryKeys.connections, refetchType: "all" });
    const list = queryClient.getQueryData<Connection[]>(queryKeys.connections);
    const connected = list?.some((c) => sameId(c.connector_id, connectorId) && c.connected) ?? false;
    if (connected || count > CONNECT_POLL_LIMIT) return connected;
  }
}
