// A timeline draws only the rows near its view: a row that is loaded but out of it is brought into view by
// its list when something (a flash of the row) asks for it.
import type { Id } from "./types";

type Reveal = (id: Id) => boolean;
const lists = new Set<Reveal>();

/** A list that can bring its rows into view; the returned function stops it. */
export function revealRowsOf(reveal: Reveal): () => void {
  lists.add(reveal);
  return () => lists.delete(reveal);
}

/** Asks the lists to bring the message's row into view; whether one holds it. */
export function revealRow(id: Id): boolean {
  for (const reveal of lists) if (reveal(id)) return true;
  return false;
}
