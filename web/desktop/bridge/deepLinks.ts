// Links of the "vantle" scheme: parsed here, read from the host at launch and whenever one arrives.
import { createListeners } from "../pageStore";
import { loadPlatform } from "../platform";
import { IN_NATIVE_SHELL } from "./shell";

export type DeepLinkIntent =
  | { kind: "invite"; token: string }
  | { kind: "record" }
  | { kind: "slack"; code: string }
  | { kind: "slack"; error: string };

export function parseDeepLink(text: string): DeepLinkIntent | null {
  const link = text.trim();
  const invite = /^vantle:\/\/invite\/([A-Za-z0-9_-]+)/.exec(link);
  if (invite) return { kind: "invite", token: invite[1] };
  const match = /^vantle:\/\/([a-z]+)\/([a-z]+)\/?(?:\?(.*))?$/.exec(link);
  if (!match) return null;
  const [, host, path, query = ""] = match;
  if (host === "meetings" && path === "record") return { kind: "record" };
  if (host === "auth" && path === "slack") {
    const params = new URLSearchParams(query);
    const code = params.get("code");
    if (code && /^[A-Za-z0-9_-]+$/.test(code)) return { kind: "slack", code };
    const error = params.get("error");
    if (error) return { kind: "slack", error };
  }
  return null;
}

export function inviteTokenFromLink(text: string): string | null {
  const intent = parseDeepLink(text);
  return intent?.kind === "invite" ? intent.token : null;
}

const listeners = createListeners<DeepLinkIntent>();

export const deepLinkListeners = { subscribe: listeners.subscribe };

function handleLinks(urls: unknown): void {
  if (!Array.isArray(urls)) return;
  for (const url of urls) {
    if (typeof url !== "string") continue;
    const intent = parseDeepLink(url);
    if (intent) listeners.emit(intent);
  }
}

let launchLinksRead = false;

export async function listenForDeepLinks(): Promise<() => void> {
  const nothing = () => {};
  if (!IN_NATIVE_SHELL) return nothing;
  let deepLink;
  try {
    deepLink = await loadPlatform("deep-link");
  } catch {
    return nothing;
  }
  if (!launchLinksRead) {
    // The launch link must act once per page, however often the app root mounts.
    launchLinksRead = true;
    let current: string[] | null;
    try {
      current = await deepLink.getCurrent();
    } catch {
      current = null;
    }
    handleLinks(current);
  }
  return deepLink.onOpenUrl(handleLinks);
}
