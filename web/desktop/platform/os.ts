// OS information: the platform name comes with the host's start-up data; no command is sent for it.
import { host, invoke } from "./host";

export function platform(): string {
  return host().platform;
}

// Not granted to window "main": callers rely on their own fallback.
export function hostname(): Promise<string | null> {
  return invoke<string | null>("plugin:os|hostname");
}
