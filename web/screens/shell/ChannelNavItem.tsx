import { navigate } from "../../data/router";
import type { Conversation } from "../../data/types";
import { Icon } from "../../ui/Icon";
import { NavItem } from "./NavItem";

export function ChannelNavItem({ c, active }: { c: Conversation; active: boolean }) {
  return (
    <NavItem
      active={active}
      unread={c.unread_count}
      onClick={() => navigate({ view: { name: "conversation", id: c.id } })}
    >
      <span className="nav-icon">
        <Icon name="hash" size={15} />
      </span>
      <span className="nav-label">{c.name}</span>
    </NavItem>
  );
}
