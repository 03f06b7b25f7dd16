// A long message in a timeline shows folded: its text is cut to a start that is cheap to parse and draw,
// and what is drawn is held to FOLD_HEIGHT_PX, with a button that shows the rest. The timeline row says
// whether its message is unfolded; text drawn anywhere else shows whole.
import { createContext } from "react";

export interface MessageFold {
  expanded: boolean;
  setExpanded: (expanded: boolean) => void;
}

export const MessageFoldContext = createContext<MessageFold | null>(null);

/** The height a folded message is held to. */
export const FOLD_HEIGHT_PX = 320;
/**
 * A folded text shows at most this many characters and lines of its start. The lines fill the fold whatever
 * they hold (a line of text, a table row, a paragraph after a blank line); more would be laid out unseen,
 * and a table of 80 rows in each of the rows a channel opens on holds the window for a quarter second.
 */
export const FOLD_CHARS = 4000;
export const FOLD_LINES = 24;

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;

/** Where the text's FOLD_LINES-th line ends, or its length. */
function endOfLines(text: string): number {
  let newline = -1;
  for (let lines = 0; lines < FOLD_LINES; lines++) {
    newline = text.indexOf("\n", newline + 1);
    if (newline < 0 || newline >= FOLD_CHARS) return text.length;
  }
  return newline;
}

/**
 * The start of a text too long to show whole when folded: its first FOLD_LINES lines, at most FOLD_CHARS
 * characters of them, cut within a line at its last line break or blank in reach, never inside a pair of
 * surrogates. Null when the text is short enough to show whole.
 */
export function foldedStart(text: string): string | null {
  const lines = endOfLines(text);
  if (lines < text.length) return text.slice(0, lines);
  if (text.length <= FOLD_CHARS) return null;
  const reach = text.slice(FOLD_CHARS / 2, FOLD_CHARS);
  const at = Math.max(reach.lastIndexOf("\n"), reach.lastIndexOf(" "));
  if (at >= 0) return text.slice(0, FOLD_CHARS / 2 + at);
  return text.slice(0, isHighSurrogate(text.charCodeAt(FOLD_CHARS - 1)) ? FOLD_CHARS - 1 : FOLD_CHARS);
}
