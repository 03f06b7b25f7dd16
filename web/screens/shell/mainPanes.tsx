// What the main pane of each shell shows for each view. A screen is added by naming its component here.
import type { ReactNode } from "react";
import type { View } from "../../data/router";
import { MeetingsPage } from "../meetings/MeetingsPage";
import { MeetingView } from "../meetings/MeetingView";
import { ActivityPage } from "../pages/ActivityPage";
import { ApprovalsPage } from "../pages/ApprovalsPage";
import { ConnectionsPage } from "../pages/ConnectionsPage";
import { PagesPage } from "../pages/PagesPage";
import { SchedulesPage } from "../pages/SchedulesPage";
import { TeamPage } from "../pages/TeamPage";
import { UsagePage } from "../pages/UsagePage";
import { ConversationMain } from "./ConversationMain";

type PaneFor<V extends View> = (view: V) => ReactNode;
type PaneTable = { [N in View["name"]]?: PaneFor<Extract<View, { name: N }>> };

// The meeting view is keyed by its id, so a different meeting builds a fresh pane.
const meeting: PaneFor<Extract<View, { name: "meeting" }>> = (view) => <MeetingView key={view.id} id={view.id} />;

export const FULL_SHELL_PANES: PaneTable = {
  conversation: (view) => <ConversationMain key={String(view.id)} id={view.id} />,
  team: () => <TeamPage />,
  connections: () => <ConnectionsPage />,
  usage: () => <UsagePage />,
  approvals: () => <ApprovalsPage />,
  pages: () => <PagesPage />,
  schedules: () => <SchedulesPage />,
  activity: () => <ActivityPage />,
  meetings: () => <MeetingsPage />,
  meeting,
};

export const MEETINGS_ONLY_PANES: PaneTable = {
  usage: FULL_SHELL_PANES.usage,
  meetings: FULL_SHELL_PANES.meetings,
  meeting,
};

/** The pane of the view, or nothing (home, and any view the table does not name). */
export function mainPaneFor(table: PaneTable, view: View): ReactNode {
  const pane = table[view.name] as PaneFor<View> | undefined;
  return pane ? pane(view) : null;
}
