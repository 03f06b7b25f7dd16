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
 * A folded text shows at most this many characters, lines and marks of its start. Each fills the fold
 * whatever the text holds (a line of text, a table row, a paragraph after a blank line, a paragraph as wide
 * as a pane, a paragraph of links); more would be laid out unseen: a table of 80 rows, or a paragraph of a
 * thousand emphases, in each of the rows a channel opens on held the window for a quarter second.
 */
export const FOLD_CHARS = 2500;
export const FOLD_LINES = 24;
/**
 * Marks are the characters that make inline elements (emphasis, code, links, mentions, entities, cells),
 * and the markers that open a list or a quote at a line's start, which count twice: containers nested on
 * one line are the dearest elements there are.
 */
export const FOLD_MARKS = 400;
const MARKS = new Set("*_~`[]<>&\\@|");
const CONTAINER_MARKER = /[ \t]*(?:[-+*]|\d{1,9}[.)])(?=[ \t])|[ \t]*>/y;

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;

// A line ends at a line feed, a carriage return, or the two together, as Markdown reads it.
const LINE_END = /\r\n?|\n/g;

/**
 * Where the text's FOLD_LINES-th line ends, or its length. A run of blank lines counts as one, as it draws:
 * two words forty blank lines apart are two paragraphs, not a text to shorten.
 */
function endOfLines(text: string): number {
  LINE_END.lastIndex = 0;
  let lines = 0;
  let start = 0;
  let afterBlank = false;
  for (;;) {
    const end = LINE_END.exec(text);
    if (!end || end.index >= FOLD_CHARS) return text.length;
    const blank = !/\S/.test(text.slice(start, end.index));
    if (!blank || !afterBlank) lines += 1;
    if (lines === FOLD_LINES) return end.index;
    afterBlank = blank;
    start = end.index + end[0].length;
  }
}

/** How far a folded start may reach: FOLD_CHARS, or less where FOLD_MARKS marks come first. */
function reachOf(text: string): number {
  const end = Math.min(text.length, FOLD_CHARS);
  let marks = 0;
  let lineStart = true;
  for (let i = 0; i < end; i++) {
    if (lineStart) {
      CONTAINER_MARKER.lastIndex = i;
      if (CONTAINER_MARKER.test(text)) {
        marks += 2;
        if (marks > FOLD_MARKS) return i;
        i = CONTAINER_MARKER.lastIndex - 1;
        continue;
      }
      lineStart = false;
    }
    if (text[i] === "\n" || text[i] === "\r") lineStart = true;
    else if (MARKS.has(text[i]) && ++marks > FOLD_MARKS) return i;
  }
  return FOLD_CHARS;
}

/**
 * The start of a text too long to show whole when folded: its first FOLD_LINES lines, as far as its reach
 * goes, cut at its last line break in the second half of the reach, else at its last blank there, never
 * inside a pair of surrogates. Null when the text is short enough to show whole.
 */
export function foldedStart(text: string): string | null {
  const lines = endOfLines(text);
  const reach = reachOf(text);
  if (lines < text.length && lines <= reach) return text.slice(0, lines);
  if (text.length <= reach) return null;
  // At a line's end where there is one, so that a table or a list ends with a whole row or item.
  const half = text.slice(reach / 2, reach);
  let newline = Math.max(half.lastIndexOf("\n"), half.lastIndexOf("\r"));
  if (newline > 0 && half.startsWith("\r\n", newline - 1)) newline -= 1;
  const at = newline >= 0 ? newline : half.lastIndexOf(" ");
  if (at >= 0) return text.slice(0, Math.floor(reach / 2) + at);
  return text.slice(0, isHighSurrogate(text.charCodeAt(reach - 1)) ? reach - 1 : reach);
}
