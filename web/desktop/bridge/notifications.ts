// Desktop notifications and the approvals badge, through the host or the browser's own.
import { loadPlatform } from "../platform";
import { IN_NATIVE_SHELL } from "./shell";

const CLICK_PARK_MS = 60_000;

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
