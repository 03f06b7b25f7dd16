import { useEffect, useState } from "react";
import { useApprovalAlerts } from "../../data/approvals";
import { useConversations, useMe } from "../../data/hooks";
import { sameId } from "../../data/ids";
import { useRealtimeSync } from "../../data/realtimeSync";
import { navigate, useNav } from "../../data/router";
import { ThreadPane } from "../conversation/ThreadPane";
import { useRecorderSession } from "../meetings/useRecorderSession";
import { useRecordIntentRouting } from "../meetings/useRecordIntentRouting";
import { ToastStack } from "./ToastStack";
import { FULL_SHELL_PANES, mainPaneFor } from "./mainPanes";
import { Sidebar } from "./Sidebar";
import { Switcher } from "./Switcher";
import { useHomeRedirect } from "./useHomeRedirect";
import { useNarrowLayout } from "./useNarrowLayout";
import { useResetNavOnLeave } from "./useResetNavOnLeave";

/** The layout of an ordinary workspace: sidebar, main pane, an optional thread pane, the switcher, toasts. */
export function FullShell() {
  const status = useRealtimeSync();
  useApprovalAlerts();
  useRecorderSession();
  useRecordIntentRouting();
  const me = useMe();
  const conversations = useConversations();
  const nav = useNav();
  const narrow = useNarrowLayout();
  const [switcherOpen, setSwitcherOpen] = useState(false);
  useResetNavOnLeave();

  const vekDmId = me.data?.vek_dm_id;
  useHomeRedirect(
    narrow,
    me.data ? { view: vekDmId != null ? { name: "conversation", id: vekDmId } : { name: "meetings" } } : null,
  );

  const hasThread = nav.thread !== null;
  useEffect(() => {
    const key = (event: KeyboardEvent) => {
      if ((event.metaKey || event.ctrlKey) && event.key.toLowerCase() === "k") {
        event.preventDefault();
        setSwitcherOpen((open) => !open);
        return;
      }
      // An inner layer (the switcher, a menu, a form) that took this Escape has cancelled it.
      if (event.key === "Escape" && !event.defaultPrevented && hasThread && !switcherOpen) {
        navigate({ thread: null }, { replace: true });
      }
    };
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, [hasThread, switcherOpen]);

  const threadConversation = nav.thread
    ? conversations.data?.find((c) => sameId(c.id, nav.thread?.conversationId))
    : undefined;
  const showThread = nav.thread !== null && threadConversation !== undefined;
  const pane = showThread ? "thread" : nav.view.name === "home" ? "sidebar" : "main";

  return (
    <div className={["shell", showThread ? "has-thread" : "", `mobile-pane-${pane}`].filter(Boolean).join(" ")}>
      <Sidebar status={status} onOpenSwitcher={() => setSwitcherOpen(true)} />
      <main className="main">{mainPaneFor(FULL_SHELL_PANES, nav.view)}</main>
      {showThread && nav.thread && threadConversation && (
        <ThreadPane key={String(nav.thread.rootId)} conversation={threadConversation} rootId={nav.thread.rootId} />
      )}
      {switcherOpen && <Switcher onClose={() => setSwitcherOpen(false)} />}
      <ToastStack />
    </div>
  );
}
