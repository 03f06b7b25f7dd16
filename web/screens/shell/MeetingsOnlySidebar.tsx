import { useRef } from "react";
import { UpdateBanner } from "../update/UpdateBanner";
import { MeetingsNavItem } from "./MeetingsNavItem";
import { PageNavItem } from "./PageNavItem";
import { SidebarHead } from "./SidebarHead";
import { UserMenu } from "./UserMenu";
import { useSidebarLanding } from "./useSidebarLanding";

/** The navigation of a meetings-only workspace: its meetings and its usage. */
export function MeetingsOnlySidebar() {
  const nav = useRef<HTMLElement>(null);
  useSidebarLanding(nav);
  return (
    <nav className="sidebar" aria-label="Vantle" ref={nav}>
      <SidebarHead />
      <div className="sidebar-scroll">
        <ul className="nav-list">
          <MeetingsNavItem always />
          <PageNavItem view="usage" label="Usage" icon="gauge" />
        </ul>
      </div>
      <UpdateBanner />
      <UserMenu />
    </nav>
  );
}
