import { useEffect } from "react";
import { currentNav, navigate, useNav } from "../../data/router";
import { useRecorderSession } from "../meetings/useRecorderSession";
import { useRecordIntentRouting } from "../meetings/useRecordIntentRouting";
import { ToastStack } from "./ToastStack";
import { mainPaneFor, MEETINGS_ONLY_PANES } from "./mainPanes";
import { MeetingsOnlySidebar } from "./MeetingsOnlySidebar";
import { useNarrowLayout } from "./useNarrowLayout";
import { useResetNavOnLeave } from "./useResetNavOnLeave";

const ALLOWED = new Set(["meetings", "meeting", "usage"]);

/** The layout of a meetings-only workspace: no realtime, no approvals, no switcher and no threads. */
export function MeetingsOnlyShell() {
  useRecorderSession();
  useRecordIntentRouting();
  const { view } = useNav();
  const narrow = useNarrowLayout();
  useResetNavOnLeave();

  const sidebarPane = narrow && view.name === "home";
  useEffect(() => {
    // A view the person opened before this effect ran (after the render that saw the old one) stands.
    if (ALLOWED.has(view.name) || sidebarPane || currentNav().view.name !== view.name) return;
    navigate({ view: { name: "meetings" } }, { replace: true });
  }, [view.name, sidebarPane]);

  return (
    <div className={`shell ${sidebarPane ? "mobile-pane-sidebar" : "mobile-pane-main"}`}>
      <MeetingsOnlySidebar />
      <main className="main">{mainPaneFor(MEETINGS_ONLY_PANES, view)}</main>
      <ToastStack />
    </div>
  );
}
