import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useApi, useApp } from "../../data/app";
import { approvalHeadline, approvalWhere, openApproval } from "../../data/approvals";
import { queryKeys } from "../../data/queryKeys";
import type { PendingApproval } from "../../data/types";
import { Button } from "../../ui/Button";
import { STATUS_AFTER } from "../cards/ApprovalCard";
import { actionErrorText } from "../cards/useCardAction";
import { useMessagePatch } from "../cards/useMessagePatch";

type Decision = "approve" | "deny";

const textOf = (value: unknown) => (typeof value === "string" ? value : "");

/** One waiting go-ahead: where it was asked, what it would do, and the two decisions. */
export function ApprovalRow({ approval }: { approval: PendingApproval }) {
  const api = useApi();
  const queryClient = useQueryClient();
  const me = useApp().session?.user.display_name ?? "";
  const { patchCachedPayload } = useMessagePatch();
  const [inFlight, setInFlight] = useState<Decision | null>(null);
  const [error, setError] = useState<string | null>(null);
  const payload = approval.message.payload ?? {};
  const recipients = textOf(payload.recipients);
  const argsSummary = textOf(payload.args_summary);

  const decide = async (decision: Decision) => {
    setInFlight(decision);
    setError(null);
    try {
      await api.decideApproval(approval.pending_action_id, decision);
      // Its card in the conversation, cached but not on screen, shows the decision too, and no buttons.
      patchCachedPayload(approval.conversation_id, approval.message_id, {
        status: STATUS_AFTER[decision],
        decided_by: me,
      });
    } catch (failure) {
      setError(actionErrorText(failure));
    }
    // Refetched either way: one somebody else decided meanwhile leaves the list too.
    await queryClient.invalidateQueries({ queryKey: queryKeys.approvals });
    setInFlight(null);
  };

  return (
    <li className="row row-approval">
      <div className="row-main">
        <button type="button" className="link-btn row-where" onClick={() => openApproval(approval)}>
          {approvalWhere(approval)}
        </button>
        <span className="row-title">{approvalHeadline(approval)}</span>
        {recipients && <span className="row-sub">{recipients}</span>}
        {argsSummary && <span className="row-sub">{argsSummary}</span>}
        {error && (
          <p className="field-error" role="alert">
            {error}
          </p>
        )}
      </div>
      <div className="card-actions">
        <Button
          variant="primary"
          size="sm"
          busy={inFlight === "approve"}
          disabled={inFlight !== null}
          onClick={() => void decide("approve")}
        >
          Approve
        </Button>
        <Button
          variant="ghost"
          size="sm"
          busy={inFlight === "deny"}
          disabled={inFlight !== null}
          onClick={() => void decide("deny")}
        >
          Deny
        </Button>
      </div>
    </li>
  );
}
