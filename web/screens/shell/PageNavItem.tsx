import { navigate, useNav, type View } from "../../data/router";
import { Icon, type IconName } from "../../ui/Icon";
import { NavItem } from "./NavItem";

/** The names of the views that take no id. */
export type PageViewName = Exclude<View["name"], "conversation" | "meeting">;

/** A sidebar entry for one of the workspace's pages, active while that page is in view. */
export function PageNavItem({ view, label, icon }: { view: PageViewName; label: string; icon: IconName }) {
  const active = useNav().view.name === view;
  return (
    <li>
      <NavItem active={active} onClick={() => navigate({ view: { name: view } })}>
        <span className="nav-icon">
          <Icon name={icon} size={16} />
        </span>
        <span className="nav-label">{label}</span>
      </NavItem>
    </li>
  );
}
