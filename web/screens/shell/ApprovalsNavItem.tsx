import { useShownApprovals } from "../../data/hooks";
import { navigate, useNav } from "../../data/router";
import { Icon } from "../../ui/Icon";
import { badgeCount } from "./NavItem";

/** First in the sidebar while approvals wait for the user. */
export function ApprovalsNavItem() {
  const count = useShownApprovals()?.length ?? 0;
  const active = useNav().view.name === "approvals";
  if (count === 0) return null;
  return (
    <ul className="nav-list">
      <li>
        <button
          type="button"
          className={`nav-item nav-approvals is-unread${active ? " is-active" : ""}`}
          aria-current={active ? "page" : undefined}
          onClick={() => navigate({ view: { name: "approvals" } })}
        >
          <span className="nav-icon">
            <Icon name="lock" size={15} />
          </span>
          <span className="nav-label">Needs your go-ahead</span>
          <span className="unread-dot" aria-label={count === 1 ? "1 waiting" : `${count} waiting`}>
            {badgeCount(count)}
          </span>
        </button>
      </li>
    </ul>
  );
}
