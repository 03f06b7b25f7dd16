// Deep links: the links the program was started with, and those that arrive while it runs.
import { host, invoke } from "./host";

export const NEW_URL_EVENT = "deep-link://new-url";

export function getCurrent(): Promise<string[] | null> {
  return invoke<string[] | null>("plugin:deep-link|get_current");
}

export function onOpenUrl(handler: (urls: string[]) => void): Promise<() => void> {
  return host().listen<string[] | null>(NEW_URL_EVENT, (event) => handler(event.payload ?? []));
}
