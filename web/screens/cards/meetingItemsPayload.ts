// The payload of a meeting follow-up: which meeting, its title and headline, and its action items.
import type { ActionItem } from "../../data/types";
import { idOf, isPayloadObject, text, type PayloadObject } from "./payload";

export interface MeetingItemsPayload {
  meetingId: string;
  title: string;
  headline: string;
  items: ActionItem[];
}

/** Null when the payload names no meeting or holds no list of items: the body shows instead. */
export function readMeetingItems(payload: PayloadObject): MeetingItemsPayload | null {
  const meetingId = idOf(payload.meeting_id);
  if (meetingId === null || !Array.isArray(payload.items)) return null;
  const items = payload.items.filter(isPayloadObject).flatMap((item): ActionItem[] => {
    const id = idOf(item.id);
    if (id === null) return [];
    const owner = text(item, "owner_hint");
    return [
      {
        id,
        text: text(item, "text"),
        owner_hint: owner === "" ? null : owner,
        status: text(item, "status") || "offered",
        run_id: idOf(item.run_id),
      },
    ];
  });
  return { meetingId: String(meetingId), title: text(payload, "title"), headline: text(payload, "headline"), items };
}
