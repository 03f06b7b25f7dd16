import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useApi, useSession } from "../../data/app";
import { useInvites } from "../../data/hooks";
import { queryKeys } from "../../data/queryKeys";
import type { Id, Invite } from "../../data/types";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { formatShortDate } from "../../ui/format";
import { apiErrorText } from "./errorText";
import { sameId } from "../../data/ids";
import { SectionTitle } from "./SectionTitle";

export const INVITE_STATUS_LABEL: Readonly<Record<string, string>> = Object.freeze({
  pending: "Pending",
  accepted: "Joined",
  revoked: "Revoked",
  expired: "Expired",
});
const REVOKE_FAILED = "That invite was not revoked. Try again.";

const statusLabel = (status: string) =>
  Object.prototype.hasOwnProperty.call(INVITE_STATUS_LABEL, status) ? INVITE_STATUS_LABEL[status] : "";

/** The invites sent so far; a pending one can be revoked by an admin or by whoever sent it. */
export function InvitesSection() {
  const api = useApi();
  const queryClient = useQueryClient();
  const viewer = useSession().user;
  const { data: invites } = useInvites();
  const revoke = useMutation({
    mutationFn: (id: Id) => api.revokeInvite(id),
    // Refetched after a failure too: an invite that was revoked or used meanwhile shows its new state.
    onSettled: () => queryClient.invalidateQueries({ queryKey: queryKeys.invites }),
  });
  const mayRevoke = (invite: Invite) =>
    invite.status === "pending" && (viewer.role === "admin" || invite.invited_by === viewer.display_name);

  return (
    <>
      <SectionTitle count={invites ? invites.length : ""}>Pending invites </SectionTitle>
      {invites && invites.length === 0 && <p className="page-note">No invites waiting.</p>}
      {invites && invites.length > 0 && (
        <ul className="rows">
          {invites.map((invite) => (
            <li className="row" key={String(invite.id)}>
              <span className="row-icon">
                <Icon name="send" size={15} />
              </span>
              <div className="row-main">
                <span className="row-title">Sent {formatShortDate(invite.sent_at)}</span>
                <span className="row-sub">Invited by {invite.invited_by}</span>
              </div>
              <span className={`role-tag status-${invite.status}`}>{statusLabel(invite.status)}</span>
              {mayRevoke(invite) && (
                <Button
                  variant="ghost"
                  size="sm"
                  busy={revoke.isPending && sameId(revoke.variables, invite.id)}
                  onClick={() => revoke.mutate(invite.id)}
                >
                  Revoke
                </Button>
              )}
            </li>
          ))}
        </ul>
      )}
      {revoke.isError && (
        <p className="field-error" role="alert">
          {apiErrorText(revoke.error, REVOKE_FAILED)}
        </p>
      )}
    </>
  );
}
