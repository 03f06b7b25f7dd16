// A page of rows is drawn from its bottom, what is in view, and the rows above it follow a few at a time
// in queued draws, so that opening a conversation of heavy messages never holds the window for long.
// The first drawn row is kept by its message, so older pages put in front wait their turn the same way.
import { useEffect, useRef, useState } from "react";
import { queueDraw } from "../../ui/drawQueue";
import type { GroupedRow } from "./groupTimeline";

/** Rows drawn at once at the bottom of a page, and how many more each queued draw puts above them. */
export const FIRST_ROWS = 8;
const ROWS_A_DRAW = 4;

/**
 * The index of the first row drawn after the `front` rows that are always drawn (a thread's root); the
 * rows between wait for their draw. 0 once all are drawn.
 */
export function useRowsDrawnLate(rows: readonly GroupedRow[], front: number): number {
  const [fromId, setFromId] = useState<number | null>(null);
  const latest = useRef(rows);
  latest.current = rows;
  let from = fromId === null ? -1 : rows.findIndex((row) => row.message.id === fromId);
  if (fromId === null && rows.length > 0) {
    from = Math.max(0, rows.length - FIRST_ROWS);
    setFromId(rows[from].message.id);
  }
  // A row drawn first that has gone (deleted, or sent and replaced) leaves every row drawn.
  const waiting = from > front;
  useEffect(() => {
    if (!waiting) return;
    return queueDraw(() =>
      setFromId((id) => {
        const now = latest.current;
        const at = now.findIndex((row) => row.message.id === id);
        return at < 0 ? id : now[Math.max(0, at - ROWS_A_DRAW)].message.id;
      }),
    );
  }, [waiting, from]);
  return waiting ? from : 0;
}
