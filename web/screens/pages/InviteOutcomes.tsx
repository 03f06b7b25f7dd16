import { Icon } from "../../ui/Icon";
import { outcomeText, type InviteOutcome } from "./inviteRules";

/** What happened to each address of the last send. */
export function InviteOutcomes({ outcomes }: { outcomes: InviteOutcome[] }) {
  return (
    <ul className="invite-outcomes" aria-label="What happened to each invite">
      {outcomes.map((outcome, index) => (
        <li className={`outcome outcome-${outcome.status}`} key={`${index}:${outcome.address}`}>
          <Icon name={outcome.status === "not_sent" ? "info" : "check"} size={14} />
          <span className="outcome-address" title={outcome.address}>
            {outcome.address}
          </span>
          <span className="outcome-text">{outcomeText(outcome.status)}</span>
        </li>
      ))}
    </ul>
  );
}
