import type { Id } from "./types";

/** Ids are opaque: the same id may come as a number from one answer and as text from a key or a link. */
export function sameId(a: Id | null | undefined, b: Id | null | undefined): boolean {
  return a !== null && a !== undefined && b !== null && b !== undefined && String(a) === String(b);
}
