import type { ActionItem } from "../../data/types";
import { ActionItemRow } from "./ActionItemRow";

export interface ActionItemListProps {
  meetingId: string;
  items: ActionItem[];
  onDecided?: (item: ActionItem) => void;
}

export function ActionItemList({ meetingId, items, onDecided }: ActionItemListProps) {
  if (items.length === 0) return <p className="card-hint">No action items came out of this meeting.</p>;
  return (
    <ul className="action-items">
      {items.map((item) => (
        <ActionItemRow key={String(item.id)} meetingId={meetingId} item={item} onDecided={onDecided} />
      ))}
    </ul>
  );
}
