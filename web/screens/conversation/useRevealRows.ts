// A page of rows shows once the text of the rows drawn is parsed, so that they show whole in the first
// frame that shows them; a text that takes longer than REVEAL_WAIT_MS is not waited for (its row shows
// what stands in for it). Once shown, the list stays shown: later rows wait on their own, but for those that
// the first view's measuring brings into view in the task that shows it, which are drawn whole with it.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { PendingText } from "../../ui/pendingText";

export const REVEAL_WAIT_MS = 1000;

/** `drawn`: the rows of the first view are in the document (the list draws none before it knows its size). */
export function useRevealRows(drawn: boolean): { revealed: boolean; context: PendingText | null } {
  const [revealed, setRevealed] = useState(false);
  const [settled, setSettled] = useState(false);
  const held = useRef(0);
  const shown = useRef(false);
  const reveal = useRef(() => {
    if (shown.current) return;
    shown.current = true;
    setRevealed(true);
    setTimeout(() => setSettled(true));
  });
  const context = useMemo<PendingText>(
    () => ({
      hold: () => {
        held.current += 1;
        let released = false;
        return () => {
          if (released) return;
          released = true;
          held.current -= 1;
          if (held.current === 0) reveal.current();
        };
      },
    }),
    [],
  );
  // After the texts of the first rows drawn have said whether they wait (their layout effects run first).
  useLayoutEffect(() => {
    if (drawn && held.current === 0) reveal.current();
  }, [drawn]);
  useEffect(() => {
    const timer = setTimeout(reveal.current, REVEAL_WAIT_MS);
    return () => clearTimeout(timer);
  }, []);
  return { revealed, context: settled ? null : context };
}
