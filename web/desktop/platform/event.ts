// Events from the host to the page.
import { host, type HostEvent } from "./host";

export function listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<() => void> {
  return host().listen<T>(event, handler);
}
