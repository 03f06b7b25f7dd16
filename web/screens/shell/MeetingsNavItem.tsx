import { isNotFound, useMeetings } from "../../data/hooks";
import { navigate, useNav } from "../../data/router";
import { useActiveRecording } from "../../desktop/meetingStores";
import { Icon } from "../../ui/Icon";
import { NavItem } from "./NavItem";

/**
 * Hidden while the meetings list loads and when the service has no meetings (404); a workspace that
 * is only about meetings always shows it.
 */
export function MeetingsNavItem({ always = false }: { always?: boolean }) {
  const meetings = useMeetings();
  const { view } = useNav();
  const recording = useActiveRecording();
  const visible = always || meetings.isSuccess || (meetings.isError && !isNotFound(meetings.error));
  if (!visible) return null;
  return (
    <li>
      <NavItem
        active={view.name === "meetings" || view.name === "meeting"}
        onClick={() => navigate({ view: { name: "meetings" } })}
      >
        <span className="nav-icon">
          <Icon name="mic" size={16} />
        </span>
        <span className="nav-label">Meetings</span>
        {recording && <span className="rec-dot" role="img" aria-label="Recording" />}
      </NavItem>
    </li>
  );
}
