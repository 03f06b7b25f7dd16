// Page-wide meeting state read by the sign-in screens and, after sign-in, the shells.
import { createPageStore, usePageStore } from "./pageStore";

// Set by a record link; lives for the page, so it survives sign-in and sign-out.
const recordIntentStore = createPageStore(false);

export const recordIntent = {
  set: (): void => recordIntentStore.write(true),
  clear: (): void => recordIntentStore.write(false),
  read: recordIntentStore.read,
  subscribe: recordIntentStore.subscribe,
};

/** Uses up a pending record link: true exactly once per link. */
export function consumeRecordIntent(): boolean {
  if (!recordIntent.read()) return false;
  recordIntent.clear();
  return true;
}

export function useRecordIntent(): boolean {
  return usePageStore(recordIntentStore);
}
