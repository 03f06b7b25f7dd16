// The web client's one road to the desktop host. Every operation has a host form and a
// plain-browser form, chosen by one flag fixed when this script loads.
import { loadPlatform } from "./platform";
import { invoke } from "./platform/host";

function detectNativeShell(): boolean {
  try {
    return Boolean((window as { __VANTLE_HOST__?: unknown }).__VANTLE_HOST__);
  } catch {
    return false;
  }
}

export const IN_NATIVE_SHELL: boolean = detectNativeShell();

const FALLBACK_VERSION: string = import.meta.env.VANTLE_APP_VERSION ?? "0.1.4";
const STORE_FILE = "session.json";
const TOKEN_KEY = "session_token";
const BROWSER_TOKEN_KEY = "vek.dev.session";
const THEME_KEY = "vek.theme";
const SERVER_URL_KEY = "vek.serverUrl";
const CLICK_PARK_MS = 60_000;
const OBJECT_URL_LIFE_MS = 10_000;

// ---- session token -------------------------------------------------------

async function openStore() {
  const store = await loadPlatform("store");
  const rid = await store.load(STORE_FILE, { autoSave: false, defaults: {} });
  return { store, rid };
}

export const tokenStore = {
  async get(): Promise<string | null> {
    if (!IN_NATIVE_SHELL) return sessionStorage.getItem(BROWSER_TOKEN_KEY);
    const { store, rid } = await openStore();
    const [value, exists] = await store.get<unknown>(rid, TOKEN_KEY);
    return exists && typeof value === "string" ? value : null;
  },
  async set(token: string): Promise<void> {
    if (!IN_NATIVE_SHELL) {
      sessionStorage.setItem(BROWSER_TOKEN_KEY, token);
      return;
    }
    const { store, rid } = await openStore();
    await store.set(rid, TOKEN_KEY, token);
    await store.save(rid);
  },
  async clear(): Promise<void> {
    if (!IN_NATIVE_SHELL) {
      sessionStorage.removeItem(BROWSER_TOKEN_KEY);
      return;
    }
    const { store, rid } = await openStore();
    await store.remove(rid, TOKEN_KEY);
    await store.save(rid);
  },
};

// ---- preferences ---------------------------------------------------------

export type Theme = "light" | "dark" | "system";

export function applyTheme(theme: Theme): void {
  const root = document.documentElement;
  if (theme === "system") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", theme);
}

export const prefs = {
  theme(): Theme {
    try {
      const value = localStorage.getItem(THEME_KEY);
      return value === "light" || value === "dark" ? value : "system";
    } catch {
      return "system";
    }
  },
  setTheme(theme: Theme): void {
    try {
      localStorage.setItem(THEME_KEY, theme);
    } catch {
      // The theme still applies for this page.
    }
    applyTheme(theme);
  },
  serverUrl(): string | null {
    try {
      return localStorage.getItem(SERVER_URL_KEY);
    } catch {
      return null;
    }
  },
  setServerUrl(url: string): void {
    try {
      localStorage.setItem(SERVER_URL_KEY, url);
    } catch {
      // Kept for this page only.
    }
  },
};

// ---- links and system information ---------------------------------------

export async function openInBrowser(url: string): Promise<void> {
  if (!/^(https?|mailto):/i.test(url)) return;
  if (IN_NATIVE_SHELL) {
    const opener = await loadPlatform("opener");
    await opener.openUrl(url);
    return;
  }
  window.open(url, "_blank", "noopener,noreferrer");
}

export async function appVersion(): Promise<string> {
  if (!IN_NATIVE_SHELL) return FALLBACK_VERSION;
  try {
    const app = await loadPlatform("app");
    return await app.getVersion();
  } catch {
    return FALLBACK_VERSION;
  }
}

export type PlatformName = "macos" | "windows" | "linux" | "ios" | "android" | "web";
const HOST_PLATFORMS = new Set<string>(["macos", "windows", "linux", "ios", "android"]);
let cachedPlatform: PlatformName | null = null;

export async function platformName(): Promise<PlatformName> {
  if (cachedPlatform) return cachedPlatform;
  let name: PlatformName = "web";
  if (IN_NATIVE_SHELL) {
    const os = await loadPlatform("os");
    const value = os.platform();
    name = HOST_PLATFORMS.has(value) ? (value as PlatformName) : "linux";
  }
  cachedPlatform ??= name;
  return cachedPlatform;
}

export function userAgentLabel(userAgent: string = navigator.userAgent): string {
  if (userAgent.includes("Mac")) return "Mac";
  if (userAgent.includes("Windows")) return "Windows PC";
  if (userAgent.includes("iPhone") || userAgent.includes("iPad")) return "iPhone";
  if (userAgent.includes("Android")) return "Android";
  return "Browser";
}

export async function deviceName(): Promise<string> {
  if (IN_NATIVE_SHELL) {
    try {
      const os = await loadPlatform("os");
      const name = await os.hostname();
      if (typeof name === "string" && name !== "") return name;
    } catch {
      // Not granted to the main window: fall back to the user agent.
    }
  }
  return userAgentLabel();
}

function platformText(): string {
  try {
    return navigator.platform || navigator.userAgent;
  } catch {
    return "";
  }
}

export const IS_MAC: boolean = /Mac|iPhone|iPad/.test(platformText());
export const MOD_KEY_LABEL: string = IS_MAC ? "⌘" : "Ctrl";

// ---- notifications and badge ---------------------------------------------

let hostPermission: "unknown" | "granted" | "refused" = "unknown";
let parked: { action: () => void; timer: ReturnType<typeof setTimeout> } | null = null;

function clearParking(): void {
  if (parked) clearTimeout(parked.timer);
  parked = null;
  window.removeEventListener("focus", runParked);
}

function runParked(): void {
  const action = parked?.action;
  clearParking();
  action?.();
}

/** A click on a desktop notification does not reach the page; run the action when the window gains focus. */
export function parkNotificationClick(action: () => void): void {
  if (document.hasFocus()) return;
  if (parked) clearTimeout(parked.timer);
  else window.addEventListener("focus", runParked, { once: true });
  parked = { action, timer: setTimeout(clearParking, CLICK_PARK_MS) };
}

export async function notifyUser(title: string, body: string, onClick?: () => void): Promise<void> {
  if (IN_NATIVE_SHELL) {
    try {
      const notification = await loadPlatform("notification");
      if (hostPermission === "unknown") {
        let granted = await notification.isPermissionGranted();
        if (!granted) granted = (await notification.requestPermission()) === "granted";
        hostPermission = granted ? "granted" : "refused";
      }
      if (hostPermission !== "granted") return;
      await notification.sendNotification({ title, body });
    } catch {
      return;
    }
    if (onClick) parkNotificationClick(onClick);
    return;
  }
  if (typeof Notification === "undefined") return;
  try {
    if (Notification.permission === "default") await Notification.requestPermission();
    if (Notification.permission !== "granted") return;
    const shown = new Notification(title, { body, icon: "/favicon.svg" });
    if (onClick) {
      shown.onclick = () => {
        window.focus();
        onClick();
      };
    }
  } catch {
    // Nothing is shown; the user is not told.
  }
}

export async function showApprovalBadge(count: number): Promise<void> {
  try {
    if (IN_NATIVE_SHELL) {
      const win = await loadPlatform("window");
      await win.setBadgeCount("main", count > 0 ? count : undefined);
      return;
    }
    const nav = navigator as Navigator & {
      setAppBadge?: (count?: number) => Promise<void>;
      clearAppBadge?: () => Promise<void>;
    };
    if (count > 0) await nav.setAppBadge?.(count);
    else await nav.clearAppBadge?.();
  } catch {
    // A badge is a hint; failures are ignored.
  }
}

// ---- deep links ----------------------------------------------------------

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

type DeepLinkListener = (intent: DeepLinkIntent) => void;
const listeners = new Set<DeepLinkListener>();

export const deepLinkListeners = {
  subscribe(callback: DeepLinkListener): () => void {
    listeners.add(callback);
    return () => {
      listeners.delete(callback);
    };
  },
};

function handleLinks(urls: unknown): void {
  if (!Array.isArray(urls)) return;
  for (const url of urls) {
    if (typeof url !== "string") continue;
    const intent = parseDeepLink(url);
    if (intent) for (const listener of [...listeners]) listener(intent);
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
    let current: string[] | null = null;
    try {
      current = await deepLink.getCurrent();
    } catch {
      current = null;
    }
    handleLinks(current);
  }
  return deepLink.onOpenUrl(handleLinks);
}

// ---- downloads -----------------------------------------------------------

export interface SavedDownload {
  path: string;
  name: string;
}

export async function saveDownload(blob: Blob, fileName: string): Promise<SavedDownload | null> {
  if (IN_NATIVE_SHELL) {
    const bytes = new Uint8Array(await blob.arrayBuffer());
    return invoke<SavedDownload>("save_download", bytes, {
      headers: { "x-filename": encodeURIComponent(fileName) },
    });
  }
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), OBJECT_URL_LIFE_MS);
  return null;
}

export async function revealInFolder(path: string): Promise<void> {
  if (!IN_NATIVE_SHELL) return;
  const opener = await loadPlatform("opener");
  await opener.revealItemInDir(path);
}
