// Rows are drawn in chunks of about CHUNK_ROWS, so a message arriving or a page put in front re-renders and
// lays out one chunk instead of the whole timeline. A chunk starts at a fixed message (its boundary) and
// holds the messages from there to the next boundary: a message never moves to another chunk, so no row is
// built again because others came.
import { isLocalId } from "../../data/timeline";

export const CHUNK_ROWS = 50;

interface HasId {
  id: number;
}

/** Every `CHUNK_ROWS`-th service id of `ids`, counted back from the end, and always the first. */
function boundariesOf(ids: readonly number[]): number[] {
  const out: number[] = [];
  for (let end = ids.length; end > 0; end -= CHUNK_ROWS) {
    const start = Math.max(0, end - CHUNK_ROWS);
    const at = ids.slice(start, end).find((id) => !isLocalId(id));
    if (at !== undefined) out.unshift(at);
  }
  return out;
}

/** The boundaries after a change of the messages, keeping every earlier one. Ascending. */
export function nextBoundaries(previous: readonly number[], messages: readonly HasId[]): number[] {
  const ids = messages.map((m) => m.id);
  if (previous.length === 0) return boundariesOf(ids);
  const first = previous[0];
  const older = ids.filter((id) => id < first);
  const boundaries = [...boundariesOf(older), ...previous];
  // The newest chunk grows until it is full; the rows after that start the next one.
  for (;;) {
    const last = boundaries[boundaries.length - 1];
    const tail = ids.filter((id) => id >= last && !isLocalId(id));
    if (tail.length <= CHUNK_ROWS) return boundaries;
    boundaries.push(tail[CHUNK_ROWS]);
  }
}

/** The rows cut at the boundaries, each chunk with the boundary that keys it. */
export function splitAt<R>(rows: readonly R[], idOf: (row: R) => number, boundaries: readonly number[]) {
  const chunks: { key: number; rows: R[] }[] = [];
  let b = 0;
  for (const row of rows) {
    const id = idOf(row);
    while (b + 1 < boundaries.length && id >= boundaries[b + 1]) b += 1;
    const key = boundaries[b] ?? 0;
    if (chunks.length === 0 || chunks[chunks.length - 1].key !== key) chunks.push({ key, rows: [] });
    chunks[chunks.length - 1].rows.push(row);
  }
  return chunks;
}
