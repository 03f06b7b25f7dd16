// Which rows of a timeline start a day and which continue the group of the row before them.
import type { Message } from "../../data/types";
import { sameDayKey } from "../../ui/format";

export const GROUP_WINDOW_MS = 300_000;

export interface GroupedRow {
  message: Message;
  /** The row continues the previous row's group: no avatar, name or time of its own. */
  continued: boolean;
  /** The row is the first of a local calendar day. */
  newDay: boolean;
}

// Vek's messages carry no author; they group with each other under one id of their own.
const authorKey = (m: Message) => (m.author ? String(m.author.id) : "vek");

// A message's time and local day, read once per message object: the pass runs on every change.
const stamps = new WeakMap<Message, { at: number; day: string }>();
function stampOf(m: Message) {
  let stamp = stamps.get(m);
  if (!stamp) {
    stamp = { at: Date.parse(m.created_at), day: sameDayKey(m.created_at) };
    stamps.set(m, stamp);
  }
  return stamp;
}

export function groupTimeline(messages: readonly Message[]): GroupedRow[] {
  const rows: GroupedRow[] = new Array(messages.length);
  let previous: Message | null = null;
  let previousAt = 0;
  let previousDay = "";
  for (let i = 0; i < messages.length; i++) {
    const m = messages[i];
    const { at, day } = stampOf(m);
    const newDay = previous === null || day !== previousDay;
    let continued = false;
    if (previous !== null && !newDay && authorKey(previous) === authorKey(m) && previous.reply_count <= 0) {
      const closeInTime = at - previousAt < GROUP_WINDOW_MS;
      const sameRun = previous.run_id != null && m.run_id != null && String(previous.run_id) === String(m.run_id);
      continued = closeInTime || sameRun;
    }
    rows[i] = { message: m, continued, newDay };
    previous = m;
    previousAt = at;
    previousDay = day;
  }
  return rows;
}

/** The clock time of a follow-up row: the header's time without its AM/PM marker. */
export function hoverTime(formatted: string): string {
  return formatted.replace(/\s?[AP]M$/i, "");
}
