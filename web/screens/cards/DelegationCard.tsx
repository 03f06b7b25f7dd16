// Vek asks for access to a toolkit: allow or deny, decided right in the timeline.
import { useApi, useApp } from "../../data/app";
import type { DelegationDecision, Message } from "../../data/types";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { CardError } from "./CardError";
import { bodyOf, readDelegation, type PayloadObject } from "./payload";
import { useCardAction } from "./useCardAction";
import { useMessagePatch } from "./useMessagePatch";

const STATUS_AFTER: Record<DelegationDecision, string> = { allow: "allowed", deny: "denied" };

export function DelegationCard({ message, payload }: { message: Message; payload: PayloadObject }) {
  const api = useApi();
  const me = useApp().session?.user.display_name ?? "";
  const { patchPayload } = useMessagePatch();
  const { busy, error, run } = useCardAction();
  const { grantId, status, toolkit, intent, decidedBy } = readDelegation(payload);
  const pending = status === "pending";
  const allowed = status === "allowed";

  const decide = (decision: DelegationDecision) =>
    grantId !== null &&
    run(decision, async () => {
      await api.decideDelegation(grantId, decision);
      patchPayload(message, { status: STATUS_AFTER[decision], decided_by: me });
    });

  const outcome = allowed ? "Allowed" : "Denied";
  return (
    <section className="card delegation" aria-label="Access request">
      <div className="card-kicker">
        <Icon name="users" size={13} /> {toolkit}
      </div>
      <p>{bodyOf(message)}</p>
      {intent !== "" && <p className="intent">{intent}</p>}
      {pending ? (
        grantId !== null && (
          <div className="card-actions">
            <Button variant="primary" busy={busy === "allow"} disabled={busy !== null} onClick={() => decide("allow")}>
              Allow
            </Button>
            <Button variant="ghost" busy={busy === "deny"} disabled={busy !== null} onClick={() => decide("deny")}>
              Deny
            </Button>
          </div>
        )
      ) : (
        <p className={`card-status ${allowed ? "status-approved" : "status-denied"}`} tabIndex={-1}>
          <Icon name={allowed ? "check" : "x"} size={14} />
          {decidedBy !== "" ? `${outcome} by ${decidedBy}` : outcome}
        </p>
      )}
      <CardError error={error} />
    </section>
  );
}
