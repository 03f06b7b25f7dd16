// One action item: "Do it" or "Skip" while offered, then the decision.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { ApiError } from "../../data/api";
import { queryKeys } from "../../data/queryKeys";
import { useSessionApi } from "../../data/sessionApi";
import type { ActionItem, ActionItemDecision } from "../../data/types";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { CardError } from "../cards/CardError";
import { useCardAction } from "../cards/useCardAction";
import { actionItemStatusText } from "./actionItemText";

export interface ActionItemRowProps {
  meetingId: string;
  item: ActionItem;
  onDecided?: (item: ActionItem) => void;
}

export function ActionItemRow({ meetingId, item, onDecided }: ActionItemRowProps) {
  const api = useSessionApi();
  const queryClient = useQueryClient();
  const { busy, error, run } = useCardAction();
  const [decided, setDecided] = useState<ActionItem | null>(null);
  // A later answer of the service that is no longer "offered" takes over from the row's own copy.
  const shown = decided && item.status === "offered" ? decided : item;

  const decide = (decision: ActionItemDecision) =>
    run(decision, async () => {
      try {
        const answer = await api.decideActionItem(meetingId, shown.id, decision);
        const next = { ...shown, ...answer };
        setDecided(next);
        onDecided?.(next);
      } catch (failure) {
        // Decided elsewhere: load the meeting again so the row shows that decision.
        if (failure instanceof ApiError && failure.code === "already_decided") {
          void queryClient.invalidateQueries({ queryKey: queryKeys.meeting(meetingId) });
        }
        throw failure;
      }
    });

  const declined = shown.status === "declined";
  return (
    <li className={`action-item status-${shown.status}`}>
      <div className="action-item-text">
        <span>{shown.text}</span>
        {shown.owner_hint && <span className="action-item-owner">{shown.owner_hint}</span>}
      </div>
      {shown.status === "offered" ? (
        <div className="card-actions">
          <Button
            variant="primary"
            size="sm"
            busy={busy === "do"}
            disabled={busy !== null}
            onClick={() => decide("do")}
          >
            Do it
          </Button>
          <Button
            variant="ghost"
            size="sm"
            busy={busy === "skip"}
            disabled={busy !== null}
            onClick={() => decide("skip")}
          >
            Skip
          </Button>
        </div>
      ) : (
        <p className={`card-status${declined ? "" : " status-approved"}`} tabIndex={-1}>
          {!declined && <Icon name="check" size={14} />}
          {actionItemStatusText(shown.status)}
        </p>
      )}
      <CardError error={error} />
    </li>
  );
}
