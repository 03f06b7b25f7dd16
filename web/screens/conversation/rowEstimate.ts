// The height a row is taken to have until it is drawn and measured: close enough that the scroll bar and
// the rows above the view move little once they are, never more than a folded message's height.
import { FOLD_HEIGHT_PX } from "../../ui/messageFold";
import type { GroupedRow } from "./groupTimeline";

const ROW_PADDING_PX = 10;
const HEAD_PX = 21;
const LINE_PX = 22;
const DAY_DIVIDER_PX = 46;
const FILES_PX = 64;
const THREAD_LINK_PX = 34;
/** The width of a character of message text, and what the avatar column and the padding take. */
const CHAR_PX = 7.6;
const ROW_INSET_PX = 96;
/** How far into a text the lines are counted: a longer one is folded anyway. */
const TEXT_READ = 4000;

/** How many lines the text takes at the given width. */
function linesOf(text: string, width: number): number {
  const perLine = Math.max(20, Math.floor((width - ROW_INSET_PX) / CHAR_PX));
  let lines = 0;
  let start = 0;
  const end = Math.min(text.length, TEXT_READ);
  while (start <= end) {
    let newline = text.indexOf("\n", start);
    if (newline < 0 || newline > end) newline = end;
    lines += Math.max(1, Math.ceil((newline - start) / perLine));
    start = newline + 1;
  }
  return lines;
}

export function estimateRow({ message, continued, newDay }: GroupedRow, width: number): number {
  const body = message.deleted_at
    ? LINE_PX
    : Math.min(linesOf(message.body ?? "", width) * LINE_PX, FOLD_HEIGHT_PX + 40);
  return (
    ROW_PADDING_PX +
    (continued ? 0 : HEAD_PX) +
    body +
    (newDay ? DAY_DIVIDER_PX : 0) +
    (message.attachments.length > 0 ? FILES_PX : 0) +
    (message.reply_count > 0 ? THREAD_LINK_PX : 0)
  );
}
