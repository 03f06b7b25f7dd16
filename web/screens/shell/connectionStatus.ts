import type { CableStatus } from "../../data/cable";

export function connectionText(status: CableStatus): string {
  if (status === "open") return "Connected";
  if (status === "connecting") return "Connecting";
  return "Offline, retrying";
}

/**
 * What the connection's status region says once `status` comes, after it said `said`: what lasts, not each
 * try. Going offline is said once, however many tries follow, and coming back only after that; the first
 * connection after sign-in says nothing.
 */
export function lastingConnectionText(said: string, status: CableStatus): string {
  if (status === "closed") return connectionText(status);
  if (status === "open") return said === "" ? "" : connectionText(status);
  return said;
}
