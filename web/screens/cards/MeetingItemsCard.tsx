// A meeting's follow-up in the conversation: its action items, decided right here, and a way to its notes.
import { useQueryClient } from "@tanstack/react-query";
import { sameId } from "../../data/ids";
import { queryKeys } from "../../data/queryKeys";
import { navigate } from "../../data/router";
import type { ActionItem, Message } from "../../data/types";
import { Icon } from "../../ui/Icon";
import { Markdown } from "../../ui/Markdown";
import { ActionItemList } from "../meetings/ActionItemList";
import type { MeetingItemsPayload } from "./meetingItemsPayload";
import { bodyOf, idOf, isPayloadObject } from "./payload";
import { useMessagePatch } from "./useMessagePatch";

export function MeetingItemsCard({ message, payload }: { message: Message; payload: MeetingItemsPayload }) {
  const queryClient = useQueryClient();
  const { patchPayload } = useMessagePatch();
  const { meetingId, title, headline, items } = payload;

  const decided = (item: ActionItem) => {
    const raw = isPayloadObject(message.payload) && Array.isArray(message.payload.items) ? message.payload.items : [];
    patchPayload(message, {
      items: raw.map((entry) =>
        isPayloadObject(entry) && sameId(idOf(entry.id), item.id)
          ? { ...entry, status: item.status, run_id: item.run_id }
          : entry,
      ),
    });
    void queryClient.invalidateQueries({ queryKey: queryKeys.meeting(meetingId) });
  };

  return (
    <section className="card meeting-items" aria-label="Meeting action items">
      <div className="card-kicker">
        <Icon name="mic" size={13} /> {title.trim() || "Meeting notes"}
      </div>
      <Markdown text={headline || bodyOf(message)} />
      <ActionItemList meetingId={meetingId} items={items} onDecided={decided} />
      <button type="button" className="link-btn" onClick={() => navigate({ view: { name: "meeting", id: meetingId } })}>
        Open the notes
      </button>
    </section>
  );
}
