// Page-wide meeting state read by the sign-in screens and, after sign-in, the shells.
import { useSyncExternalStore } from "react";

// Set by a record link; lives for the page, so it survives sign-in and sign-out.
let recordIntentSet = false;
const recordIntentListeners = new Set<() => void>();

function tellRecordIntent(): void {
  for (const listener of [...recordIntentListeners]) listener();
}

export const recordIntent = {
  set(): void {
    recordIntentSet = true;
    tellRecordIntent();
  },
  clear(): void {
    if (!recordIntentSet) return;
    recordIntentSet = false;
    tellRecordIntent();
  },
  read(): boolean {
    return recordIntentSet;
  },
  subscribe(listener: () => void): () => void {
    recordIntentListeners.add(listener);
    return () => {
      recordIntentListeners.delete(listener);
    };
  },
};

/** Uses up a pending record link: true exactly once per link. */
export function consumeRecordIntent(): boolean {
  if (!recordIntentSet) return false;
  recordIntent.clear();
  return true;
}

export function useRecordIntent(): boolean {
  return useSyncExternalStore(recordIntent.subscribe, recordIntent.read, recordIntent.read);
}
