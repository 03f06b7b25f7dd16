import { useLayoutEffect, useMemo, useRef } from "react";
import type { GroupedRow } from "./groupTimeline";
import { nextBoundaries, splitAt } from "./timelineChunks";

/** The rows in chunks whose boundaries stay put for as long as the list lives. */
export function useTimelineChunks(rows: readonly GroupedRow[]) {
  const kept = useRef<readonly number[]>([]);
  const boundaries = useMemo(
    () =>
      nextBoundaries(
        kept.current,
        rows.map((r) => r.message),
      ),
    [rows],
  );
  // Taken over once drawn, so a render that is thrown away leaves no boundaries behind.
  useLayoutEffect(() => {
    kept.current = boundaries;
  }, [boundaries]);
  return useMemo(() => splitAt(rows, (r) => r.message.id, boundaries), [rows, boundaries]);
}
