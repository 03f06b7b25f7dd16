import type { MentionCandidate } from "../../data/send";
import { PersonAvatar, VekAvatar } from "../../ui/Avatars";
import { ASSISTANT_CANDIDATE } from "../../data/send";

export interface MentionMenuProps {
  id: string;
  candidates: readonly MentionCandidate[];
  active: number;
  onPick: (candidate: MentionCandidate) => void;
}

export const mentionOptionId = (menuId: string, index: number) => `${menuId}-${index}`;

/** The people an @ can mean; picked with the mouse without taking the focus from the field. */
export function MentionMenu({ id, candidates, active, onPick }: MentionMenuProps) {
  return (
    <ul className="mention-menu" id={id} role="listbox" aria-label="Mention someone">
      {candidates.map((c, i) => {
        const isVek = c.id === ASSISTANT_CANDIDATE.id;
        return (
          <li
            key={String(c.id)}
            id={mentionOptionId(id, i)}
            role="option"
            aria-selected={i === active}
            className={i === active ? "is-active" : undefined}
            onMouseDown={(event) => {
              event.preventDefault();
              onPick(c);
            }}
          >
            {isVek ? <VekAvatar size={22} /> : <PersonAvatar author={{ id: c.id, display_name: c.label }} size={22} />}
            <span className="mention-name">{c.label}</span>
            {isVek && <span className="mention-sub">Your AI teammate</span>}
          </li>
        );
      })}
    </ul>
  );
}
