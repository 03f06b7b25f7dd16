// Links, the version and what the client knows of the machine it runs on.
import { loadPlatform } from "../platform";
import { IN_NATIVE_SHELL } from "./shell";

const FALLBACK_VERSION: string = import.meta.env.VANTLE_APP_VERSION;

/** Whether openInBrowser hands the URL over; links of any other scheme are ignored. */
export function opensInBrowser(url: string): boolean {
  return /^(https?|mailto):/i.test(url);
}

export async function openInBrowser(url: string): Promise<void> {
  if (!opensInBrowser(url)) return;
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
