import { useRef, useState } from "react";
import type { CableStatus } from "../../data/cable";
import { useConversations } from "../../data/hooks";
import { navigate, useNav } from "../../data/router";
import type { Conversation } from "../../data/types";
import { VekAvatar } from "../../ui/Avatars";
import { useFocusOnReplace } from "../../ui/focus";
import { Icon } from "../../ui/Icon";
import { UpdateBanner } from "../update/UpdateBanner";
import { AddChannelForm } from "./AddChannelForm";
import { ApprovalsNavItem } from "./ApprovalsNavItem";
import { ChannelNavItem } from "./ChannelNavItem";
import { isConversationView } from "./isView";
import { MeetingsNavItem } from "./MeetingsNavItem";
import { NavItem } from "./NavItem";
import { PageNavItem } from "./PageNavItem";
import { SidebarHead } from "./SidebarHead";
import { UserMenu } from "./UserMenu";
import { useSidebarLanding } from "./useSidebarLanding";
import { WorkSection } from "./WorkSection";

const byName = (a: Conversation, b: Conversation) => a.name.localeCompare(b.name);

export interface SidebarProps {
  status: CableStatus;
  onOpenSwitcher: () => void;
}

/** The navigation of the full shell: Vek, meetings, the joined channels, the workspace pages and the user. */
export function Sidebar({ status, onOpenSwitcher }: SidebarProps) {
  const conversations = useConversations();
  const list = conversations.data ?? [];
  const { view } = useNav();
  const [adding, setAdding] = useState(false);
  // The form closed with the focus in it (Escape, an empty name): the focus goes back to the button.
  const formClosed = useFocusOnReplace();
  const nav = useRef<HTMLElement>(null);
  useSidebarLanding(nav, !conversations.isPending);
  const dm = list.find((c) => c.kind === "vek_dm");
  const channels = list.filter((c) => c.kind === "channel");
  const joined = channels.filter((c) => c.member).sort(byName);
  const joinable = channels.filter((c) => !c.member).sort(byName);

  return (
    <nav className="sidebar" aria-label="Conversations" ref={nav}>
      <SidebarHead onOpenSwitcher={onOpenSwitcher} />
      <div className="sidebar-scroll">
        <ApprovalsNavItem />
        <ul className="nav-list">
          {dm && (
            <li>
              <NavItem
                className="nav-vek"
                active={isConversationView(view, dm.id)}
                unread={dm.unread_count}
                onClick={() => navigate({ view: { name: "conversation", id: dm.id } })}
              >
                <span className="nav-icon">
                  <VekAvatar size={22} />
                </span>
                <span className="nav-label">Vek</span>
              </NavItem>
            </li>
          )}
          <MeetingsNavItem />
        </ul>
        <div className="nav-section">
          <span className="nav-section-title">Channels</span>
        </div>
        <ul className="nav-list">
          {joined.map((c) => (
            <li key={String(c.id)}>
              <ChannelNavItem c={c} active={isConversationView(view, c.id)} />
            </li>
          ))}
          <li>
            {adding ? (
              <AddChannelForm joinable={joinable} onDone={() => setAdding(false)} />
            ) : (
              <button ref={formClosed} type="button" className="nav-item nav-quiet" onClick={() => setAdding(true)}>
                <span className="nav-icon">
                  <Icon name="plus" size={15} />
                </span>
                <span className="nav-label">Add a channel</span>
              </button>
            )}
          </li>
        </ul>
        <div className="nav-bottom">
          <WorkSection />
          <ul className="nav-list">
            <PageNavItem view="team" label="Team" icon="users" />
            <PageNavItem view="connections" label="Connections" icon="plug" />
            <PageNavItem view="usage" label="Usage" icon="gauge" />
          </ul>
        </div>
      </div>
      <UpdateBanner />
      <UserMenu status={status} />
    </nav>
  );
}
