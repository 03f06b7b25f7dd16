// Text that waits for its parse tells the list it stands in, which shows nothing of a page of rows until
// what it has drawn of them is whole.
import { createContext, useContext, useLayoutEffect } from "react";

export interface PendingText {
  /** Counts one text as waiting until the returned release is called. */
  hold: () => () => void;
}

export const PendingTextContext = createContext<PendingText | null>(null);

/** Holds the surrounding list while `pending` is true. */
export function useHoldWhilePending(pending: boolean): void {
  const list = useContext(PendingTextContext);
  useLayoutEffect(() => (pending && list ? list.hold() : undefined), [pending, list]);
}
