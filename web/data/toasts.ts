// The one notice mechanism: at most three short toasts, each gone after a few seconds.
import { createPageStore, usePageStore } from "../desktop/pageStore";

export type ToastTone = "ok" | "error";

export interface ToastAction {
  label: string;
  run: () => void;
}

export interface NewToast {
  tone: ToastTone;
  text: string;
  action?: ToastAction;
}

export interface Toast extends NewToast {
  id: number;
}

export const MAX_TOASTS = 3;
export const OK_TOAST_MS = 6_000;
export const ERROR_TOAST_MS = 8_000;

const toasts = createPageStore<readonly Toast[]>([]);
const timers = new Map<number, ReturnType<typeof setTimeout>>();
let counter = 0;
// Grows whenever the toasts end with their session, so that work begun before can tell.
let generation = 0;

export function showToast(toast: NewToast, durationMs = toast.tone === "error" ? ERROR_TOAST_MS : OK_TOAST_MS): number {
  counter += 1;
  const id = counter;
  // The oldest fall off at once; their timers later find nothing to remove.
  toasts.write([...toasts.read(), { ...toast, id }].slice(-MAX_TOASTS));
  timers.set(
    id,
    setTimeout(() => dismissToast(id), durationMs),
  );
  return id;
}

export function dismissToast(id: number): void {
  const timer = timers.get(id);
  if (timer !== undefined) clearTimeout(timer);
  timers.delete(id);
  const list = toasts.read();
  if (list.some((t) => t.id === id)) toasts.write(list.filter((t) => t.id !== id));
}

/** Ends every toast and its timer: a session's notices end with it. */
export function clearToasts(): void {
  generation += 1;
  for (const timer of timers.values()) clearTimeout(timer);
  timers.clear();
  toasts.write([]);
}

/** Changes when the toasts end with their session: work that reports later checks it is unchanged. */
export function toastGeneration(): number {
  return generation;
}

export function useToasts(): readonly Toast[] {
  return usePageStore(toasts);
}
