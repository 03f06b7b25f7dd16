// The @-mention being typed before the caret, the people it can mean, and the text once one is chosen.
import type { MentionCandidate } from "../../data/send";

export const MENTION_QUERY_PATTERN = /(^|\s)@([\w.-]*)$/;
export const MAX_MENTION_CANDIDATES = 6;

export interface MentionState {
  query: string;
  /** Where the "@" stands in the text. */
  start: number;
  index: number;
}

export function mentionAt(text: string, caret: number): MentionState | null {
  const match = MENTION_QUERY_PATTERN.exec(text.slice(0, caret));
  if (!match) return null;
  return { query: match[2], start: match.index + match[1].length, index: 0 };
}

export function mentionCandidates(mentionables: readonly MentionCandidate[], query: string): MentionCandidate[] {
  const q = query.toLowerCase();
  return mentionables
    .filter(
      (c) =>
        c.label
          .toLowerCase()
          .split(/\s+/)
          .some((word) => word.startsWith(q)) || c.handle.toLowerCase().startsWith(q),
    )
    .slice(0, MAX_MENTION_CANDIDATES);
}

/** The text with the mention typed so far replaced by the handle and one blank, and where the caret goes. */
export function insertMention(
  text: string,
  caret: number,
  start: number,
  candidate: MentionCandidate,
): { text: string; caret: number } {
  const inserted = `@${candidate.handle} `;
  return { text: text.slice(0, start) + inserted + text.slice(caret), caret: start + inserted.length };
}
