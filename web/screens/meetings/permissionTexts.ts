import type { PermissionKind } from "../../desktop/recorder";

export const PERMISSION_TEXTS: Readonly<Record<PermissionKind, { title: string; why: string }>> = Object.freeze({
  microphone: { title: "Microphone", why: "So Vek hears what you say." },
  screen: {
    title: "Computer sound",
    why: "So Vek hears the other people on the call. macOS lists this as Screen Recording. Vantle records sound only, never your screen.",
  },
});

export const PERMISSION_KINDS: readonly PermissionKind[] = ["microphone", "screen"];
