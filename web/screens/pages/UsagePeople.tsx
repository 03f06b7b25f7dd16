import type { Id, UsagePerson } from "../../data/types";
import { formatCount } from "../../ui/format";
import { sameId } from "../../data/ids";
import { SectionTitle } from "./SectionTitle";
import { hasCap, peopleByUse, topUse, viewerAlone } from "./usageFigures";

export interface UsagePeopleProps {
  people: UsagePerson[];
  cap: number | null;
  viewerId: Id | undefined;
}

/** Each person's use, highest first, with a bar against the top use. */
export function UsagePeople({ people, cap, viewerId }: UsagePeopleProps) {
  const top = topUse(people);
  const isViewer = (p: UsagePerson) => sameId(p.user_id, viewerId);
  return (
    <>
      {!viewerAlone(people, viewerId) && <SectionTitle>By person</SectionTitle>}
      <ul className="rows">
        {peopleByUse(people).map((person) => (
          <li className="row row-usage" key={person.user_id === null ? "unattended" : String(person.user_id)}>
            <div className="row-main">
              <span className="row-title">
                {person.display_name}
                {isViewer(person) && <span className="you"> (you)</span>}
              </span>
              <div className="mini-meter" aria-hidden="true">
                <span style={{ width: `${(person.credits_used / top) * 100}%` }} />
              </div>
            </div>
            <span className="row-num">
              {formatCount(person.credits_used)}
              {hasCap(cap) && person.user_id !== null && <span className="row-num-sub"> / {formatCount(cap)}</span>}
            </span>
          </li>
        ))}
      </ul>
    </>
  );
}
