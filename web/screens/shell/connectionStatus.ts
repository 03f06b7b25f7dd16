import type { CableStatus } from "../../data/cable";

export function connectionText(status: CableStatus): string {
  if (status === "open") return "Connected";
  if (status === "connecting") return "Connecting";
  return "Offline, retrying";
}
