import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useLayoutEffect, useState, type FormEvent } from "react";
import { useApi } from "../../data/app";
import { queryKeys } from "../../data/queryKeys";
import { Button } from "../../ui/Button";
import { takeLostFocus } from "../../ui/focus";
import { Icon } from "../../ui/Icon";
import { LiveRegion } from "../../ui/LiveRegion";
import { AddressField } from "./AddressField";
import { InviteOutcomes } from "./InviteOutcomes";
import {
  canSendInvites,
  inviteCandidates,
  inviteMessage,
  inviteOutcomes,
  isInviteAddress,
  parseInviteAddresses,
  type InviteOutcome,
} from "./inviteRules";

/** E-mail invites: addresses gathered as chips, sent at most twenty at a time, each outcome reported. */
export function InviteCard() {
  const api = useApi();
  const queryClient = useQueryClient();
  const [chips, setChips] = useState<string[]>([]);
  const [input, setInput] = useState("");
  const [outcomes, setOutcomes] = useState<InviteOutcome[] | null>(null);
  const send = useMutation({ mutationFn: (emails: string[]) => api.invite(emails) });

  const candidates = inviteCandidates(chips, input);
  const hasInvalid = candidates.some((a) => !isInviteAddress(a));
  const allowed = canSendInvites(candidates);
  // Sent (or its last address removed), the button has nothing to send and turns off: the focus goes back to
  // the field for the next address.
  useLayoutEffect(() => {
    if (!allowed) takeLostFocus(document.getElementById("invite-input"));
  }, [allowed]);
  const failure = send.isError ? { error: send.error, sent: send.variables ?? [] } : null;
  const message = inviteMessage(candidates, failure);

  const commit = (text: string) => {
    const parsed = parseInviteAddresses(text);
    if (parsed.length === 0) return;
    setChips((current) => [...current, ...parsed.filter((a) => !current.includes(a))]);
    setInput("");
    setOutcomes(null);
  };
  const type = (text: string) => {
    setInput(text);
    setOutcomes(null);
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!allowed || send.isPending) return;
    const sent = candidates;
    send.mutate(sent, {
      onSuccess: ({ results }) => {
        const next = inviteOutcomes(sent, results ?? []);
        setOutcomes(next);
        // What did not go out stays in the box for a later try.
        setChips(next.filter((o) => o.status === "not_sent").map((o) => o.address));
        setInput("");
        void queryClient.invalidateQueries({ queryKey: queryKeys.invites });
      },
    });
  };

  return (
    <form className="invite-card" onSubmit={submit} noValidate>
      <label className="field-label" htmlFor="invite-input">
        Invite people by email
      </label>
      <AddressField
        chips={chips}
        input={input}
        invalid={hasInvalid}
        onType={type}
        onCommit={commit}
        onRemove={(address) => setChips((current) => current.filter((a) => a !== address))}
        onRemoveLast={() => setChips((current) => current.slice(0, -1))}
      />
      <div className="invite-foot">
        <p
          id="invite-help"
          className={message.isError ? "field-error" : "field-help"}
          role={message.isError ? "alert" : undefined}
        >
          {message.text}
        </p>
        <Button type="submit" variant="primary" busy={send.isPending} disabled={!allowed}>
          <Icon name="send" size={15} />
          {candidates.length > 1 ? `Send ${candidates.length} invites` : "Send invite"}
        </Button>
      </div>
      <LiveRegion>{outcomes && <InviteOutcomes outcomes={outcomes} />}</LiveRegion>
    </form>
  );
}
