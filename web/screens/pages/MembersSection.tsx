import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useApi, useSession } from "../../data/app";
import { useMembers } from "../../data/hooks";
import { queryKeys } from "../../data/queryKeys";
import type { Id, Member } from "../../data/types";
import { PersonAvatar } from "../../ui/Avatars";
import { Button } from "../../ui/Button";
import { formatShortDate } from "../../ui/format";
import { apiErrorText } from "./errorText";
import { RowConfirm } from "./RowConfirm";
import { sameId } from "../../data/ids";
import { SectionTitle } from "./SectionTitle";

const REMOVE_FAILED = "That did not go through. Try again.";

/** The workspace's members with their roles; an admin removes others in two steps. */
export function MembersSection() {
  const api = useApi();
  const queryClient = useQueryClient();
  const viewer = useSession().user;
  const isAdmin = viewer.role === "admin";
  const { data: members } = useMembers();
  const [confirming, setConfirming] = useState<Id | null>(null);
  const removal = useMutation({
    mutationFn: (id: Id) => api.removeMember(id),
    onSuccess: () => {
      setConfirming(null);
      void queryClient.invalidateQueries({ queryKey: queryKeys.members });
    },
  });

  const action = (member: Member) => {
    if (!isAdmin || sameId(member.id, viewer.id)) return null;
    if (sameId(confirming, member.id)) {
      return (
        <RowConfirm
          confirmLabel="Remove"
          backLabel="Cancel"
          busy={removal.isPending && sameId(removal.variables, member.id)}
          onConfirm={() => removal.mutate(member.id)}
          onBack={() => setConfirming(null)}
        />
      );
    }
    return (
      <Button
        variant="ghost"
        size="sm"
        aria-label={`Remove ${member.display_name}`}
        onClick={() => setConfirming(member.id)}
      >
        Remove
      </Button>
    );
  };

  return (
    <>
      <SectionTitle count={members ? members.length : ""}>Members </SectionTitle>
      {members && members.length > 0 && (
        <ul className="rows">
          {members.map((member) => (
            <li className="row" key={String(member.id)}>
              <PersonAvatar author={member} size={32} />
              <div className="row-main">
                <span className="row-title">
                  {member.display_name}
                  {sameId(member.id, viewer.id) && <span className="you"> (you)</span>}
                </span>
                <span className="row-sub">Joined {formatShortDate(member.joined_at)}</span>
              </div>
              <span className={`role-tag role-${member.role}`}>{member.role === "admin" ? "Admin" : "Member"}</span>
              {action(member)}
            </li>
          ))}
        </ul>
      )}
      {confirming !== null && (
        <p className="page-note">Removing someone signs them out everywhere. Their messages stay.</p>
      )}
      {removal.isError && (
        <p className="field-error" role="alert">
          {apiErrorText(removal.error, REMOVE_FAILED)}
        </p>
      )}
    </>
  );
}
