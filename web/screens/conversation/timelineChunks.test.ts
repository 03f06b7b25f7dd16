import { describe, expect, it } from "vitest";
import { LOCAL_ID_BASE } from "../../data/timeline";
import { CHUNK_ROWS, nextBoundaries, splitAt } from "./timelineChunks";

const ids = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => ({ id: from + i }));
const chunkSizes = (messages: { id: number }[], boundaries: number[]) =>
  splitAt(messages, (m) => m.id, boundaries).map((c) => [c.key, c.rows.length]);

describe("timeline chunks", () => {
  it("cuts a first page back from its newest row", () => {
    const page = ids(1, 120);
    const boundaries = nextBoundaries([], page);
    expect(boundaries).toEqual([1, 21, 71]);
    expect(chunkSizes(page, boundaries)).toEqual([
      [1, 20],
      [21, 50],
      [71, 50],
    ]);
  });

  it("keeps every boundary when rows arrive, and opens a new chunk once the newest is full", () => {
    const first = nextBoundaries([], ids(1, 50));
    expect(first).toEqual([1]);
    expect(nextBoundaries(first, ids(1, 50))).toEqual([1]);
    const grown = nextBoundaries(first, ids(1, 50 + CHUNK_ROWS + 1));
    expect(grown).toEqual([1, 51, 101]);
  });

  it("puts an older page in chunks of its own in front, leaving the others as they were", () => {
    const before = nextBoundaries([], ids(101, 150));
    const after = nextBoundaries(before, ids(31, 150));
    expect(after).toEqual([31, 51, 101]);
    expect(chunkSizes(ids(31, 150), after)).toEqual([
      [31, 20],
      [51, 50],
      [101, 50],
    ]);
  });

  it("never starts a chunk at an optimistic copy, and a chunk keeps a row whose neighbours went", () => {
    const local = { id: LOCAL_ID_BASE + 1 };
    const boundaries = nextBoundaries([1], [...ids(1, 50), local]);
    expect(boundaries).toEqual([1]);
    expect(chunkSizes([{ id: 1 }, { id: 40 }, local], boundaries)).toEqual([[1, 3]]);
    // A message put in between later (a gap filled) joins the chunk whose range holds it.
    expect(
      chunkSizes(
        [...ids(1, 3), { id: 60 }, { id: 55 }].sort((a, b) => a.id - b.id),
        [1, 51],
      ),
    ).toEqual([
      [1, 3],
      [51, 2],
    ]);
  });
});
