import type { Schedule } from "../../data/types";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { RowConfirm } from "./RowConfirm";

export interface ScheduleRowProps {
  schedule: Schedule;
  isAdmin: boolean;
  confirming: boolean;
  toggling: boolean;
  deleting: boolean;
  onToggle: () => void;
  onAskDelete: () => void;
  onDelete: () => void;
  onKeep: () => void;
}

const firstUpper = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** An admin sees whose schedule it is; anyone else sees only their own, so the summary says enough. */
function scheduleSub(schedule: Schedule, isAdmin: boolean): string {
  const summary = firstUpper(schedule.summary);
  if (!isAdmin || !schedule.owner) return summary;
  return schedule.mine ? `${summary}, yours` : `${summary}, set up by ${schedule.owner.display_name}`;
}

export function ScheduleRow(props: ScheduleRowProps) {
  const { schedule, isAdmin, confirming, toggling, deleting } = props;
  const verb = schedule.enabled ? "Pause" : "Resume";
  return (
    <li className="row">
      <span className="row-icon">
        <Icon name="clock" size={16} />
      </span>
      <div className="row-main">
        <span className="row-title">{schedule.name}</span>
        <span className="row-sub">{scheduleSub(schedule, isAdmin)}</span>
      </div>
      <span className={`role-tag ${schedule.enabled ? "status-running" : "status-paused"}`}>
        {schedule.enabled ? "On" : "Paused"}
      </span>
      {confirming ? (
        <RowConfirm
          confirmLabel="Delete"
          backLabel="Keep"
          busy={deleting}
          onConfirm={props.onDelete}
          onBack={props.onKeep}
        />
      ) : (
        <div className="row-confirm">
          <Button
            variant="ghost"
            size="sm"
            aria-label={`${verb} ${schedule.name}`}
            busy={toggling}
            onClick={props.onToggle}
          >
            {verb}
          </Button>
          <Button variant="ghost" size="sm" aria-label={`Delete ${schedule.name}`} onClick={props.onAskDelete}>
            Delete
          </Button>
        </div>
      )}
    </li>
  );
}
