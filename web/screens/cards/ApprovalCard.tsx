// A go-ahead Vek asks for before he acts: approve once, always allow (after its warning), or deny.
import { useState } from "react";
import { useApi, useApp } from "../../data/app";
import type { ApprovalDecision, Message } from "../../data/types";
import { Button } from "../../ui/Button";
import { useFocusOnReplace } from "../../ui/focus";
import { Icon, type IconName } from "../../ui/Icon";
import { Markdown } from "../../ui/Markdown";
import { CardError } from "./CardError";
import { bodyOf, readApproval, type PayloadObject } from "./payload";
import { useCardAction } from "./useCardAction";
import { useMessagePatch } from "./useMessagePatch";

export const APPROVAL_STATUS_TEXT: Readonly<Record<string, { text: string; icon: IconName }>> = {
  approved: { text: "Approved", icon: "check" },
  approved_always: { text: "Always allowed", icon: "check" },
  denied: { text: "Denied", icon: "x" },
  expired: { text: "Expired", icon: "check" },
};
const DECIDED = { text: "Decided", icon: "check" } as const;

/** The status a decision gives its request, shown on its card as soon as the service took it. */
export const STATUS_AFTER: Readonly<Record<ApprovalDecision, string>> = {
  approve: "approved",
  approve_always: "approved_always",
  deny: "denied",
};

export function ApprovalCard({ message, payload }: { message: Message; payload: PayloadObject }) {
  const api = useApi();
  const me = useApp().session?.user.display_name ?? "";
  const { patchPayload } = useMessagePatch();
  const { busy, error, run } = useCardAction();
  const [warningShown, setWarningShown] = useState(false);
  // The warning's Cancel gives the focus back to the button that showed the warning, not to the first one.
  const refocus = useFocusOnReplace();
  const approval = readApproval(payload);
  const pending = approval.status === "pending";
  const id = approval.pendingActionId;
  // Without its id a request cannot be decided here; the card still shows what it asks.
  const offered = pending && approval.canDecide && id !== null;
  const warning = warningShown && approval.alwaysAllowWarning !== "";

  const decide = (decision: ApprovalDecision) =>
    id !== null &&
    run(decision, async () => {
      await api.decideApproval(id, decision);
      patchPayload(message, { status: STATUS_AFTER[decision], decided_by: me });
    });
  const alwaysAllow = () => {
    if (approval.alwaysAllowWarning !== "") setWarningShown(true);
    else void decide("approve_always");
  };

  const shown = Object.prototype.hasOwnProperty.call(APPROVAL_STATUS_TEXT, approval.status)
    ? APPROVAL_STATUS_TEXT[approval.status]
    : DECIDED;
  return (
    <section className={`card approval ${pending ? "is-pending" : "is-decided"}`} aria-label="Approval request">
      <div className="card-kicker">
        <Icon name="lock" size={13} />
        Needs a go-ahead
      </div>
      <Markdown text={approval.headline !== "" ? approval.headline : bodyOf(message)} />
      {approval.recipients !== "" && <p className="approval-recipients">{approval.recipients}</p>}
      {approval.argsSummary !== "" && <p className="approval-args">{approval.argsSummary}</p>}
      {approval.provenance !== "" && <p className="approval-provenance">{approval.provenance}</p>}
      {offered && warning && (
        <div className="always-warning" role="note" tabIndex={-1}>
          <p>{approval.alwaysAllowWarning}</p>
          <div className="card-actions">
            <Button
              variant="primary"
              size="sm"
              busy={busy === "approve_always"}
              disabled={busy !== null}
              onClick={() => decide("approve_always")}
            >
              Always allow
            </Button>
            <Button variant="ghost" size="sm" disabled={busy !== null} onClick={() => setWarningShown(false)}>
              Cancel
            </Button>
          </div>
        </div>
      )}
      {offered && !warning && (
        <div className="card-actions">
          <Button
            variant="primary"
            busy={busy === "approve"}
            disabled={busy !== null}
            onClick={() => decide("approve")}
          >
            Approve
          </Button>
          <Button
            ref={refocus}
            variant="secondary"
            busy={busy === "approve_always"}
            disabled={busy !== null}
            onClick={alwaysAllow}
          >
            Always allow
          </Button>
          <Button variant="ghost" busy={busy === "deny"} disabled={busy !== null} onClick={() => decide("deny")}>
            Deny
          </Button>
        </div>
      )}
      {pending && !approval.canDecide && <p className="card-status">Waiting for the person who asked.</p>}
      {!pending && (
        <p className={`card-status status-${approval.status}`} tabIndex={-1}>
          <Icon name={shown.icon} size={14} />
          {approval.decidedBy !== "" ? `${shown.text} by ${approval.decidedBy}` : shown.text}
        </p>
      )}
      <CardError error={error} />
    </section>
  );
}
