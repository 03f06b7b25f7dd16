// Approvals waiting for the user: where they were asked, their headline, the badge and their notifications.
import type { QueryClient } from "@tanstack/react-query";
import { useEffect, useRef } from "react";
import { notifyUser, showApprovalBadge } from "../desktop/bridge";
import type { RealtimeFrame } from "./cable";
import { useStillShownSession } from "./app";
import { useApprovals } from "./hooks";
import { sameId } from "./ids";
import { queryKeys } from "./queryKeys";
import { currentNav, navigate, type NavState } from "./router";
import { revealRow } from "./revealRow";
import { plainLine, toPlainText } from "./text";
import type { Id, PendingApproval } from "./types";

export const APPROVAL_TITLE = "Needs your go-ahead";
const HEADLINE_LENGTH = 160;
const FLASH_RETRY_MS = 100;
const FLASH_MS = 2_000;

export function approvalWhere(approval: PendingApproval): string {
  const place = approval.conversation_kind === "vek_dm" ? "Your DM with Vek" : `#${approval.conversation_name}`;
  return approval.thread_root_id !== null && approval.thread_root_id !== undefined ? `${place}, in a thread` : place;
}

/** The plain text of the headline, or of the body when there is none; with a length, its first characters. */
export function approvalHeadline(approval: PendingApproval, length?: number): string {
  const plain = (markdown: string) => (length === undefined ? toPlainText(markdown) : plainLine(markdown, length));
  const headline = approval.message.payload?.headline;
  const text = typeof headline === "string" ? plain(headline) : "";
  return text !== "" ? text : plain(approval.message.body);
}

export function approvalNotificationBody(approval: PendingApproval): string {
  return `${approvalWhere(approval)}: ${approvalHeadline(approval, HEADLINE_LENGTH)}`;
}

const inThread = (approval: PendingApproval) =>
  approval.thread_root_id !== null && approval.thread_root_id !== undefined;

export function isApprovalOnScreen(approval: PendingApproval, nav: NavState = currentNav()): boolean {
  if (!document.hasFocus()) return false;
  if (inThread(approval)) return sameId(nav.thread?.rootId, approval.thread_root_id);
  return nav.view.name === "conversation" && sameId(nav.view.id, approval.conversation_id);
}

// The look still waiting for a row that had not loaded; a newer flash (or leaving) replaces it.
let pendingLook: ReturnType<typeof setTimeout> | undefined;

/** Stops looking for a row that has not appeared yet. */
export function stopFlash(): void {
  clearTimeout(pendingLook);
  pendingLook = undefined;
}

/** Looks for the timeline row of the message, which may still be loading, and marks it for a moment. */
export function flashMessage(id: Id, tries = 30): void {
  stopFlash();
  const find = () => document.querySelector<HTMLElement>(`[data-id="${CSS.escape(String(id))}"]`);
  // A row loaded but out of its list's view is brought into it first.
  const row = find() ?? (revealRow(id) ? find() : null);
  if (!row) {
    if (tries > 0) pendingLook = setTimeout(() => flashMessage(id, tries - 1), FLASH_RETRY_MS);
    return;
  }
  row.scrollIntoView({ block: "center" });
  row.classList.add("is-flash");
  setTimeout(() => row.classList.remove("is-flash"), FLASH_MS);
}

export function openApproval(approval: PendingApproval): void {
  const thread = inThread(approval)
    ? { conversationId: approval.conversation_id, rootId: approval.thread_root_id as Id }
    : null;
  navigate({ view: { name: "conversation", id: approval.conversation_id }, thread });
  flashMessage(approval.message_id);
}

export function invalidateOnApproval(queryClient: QueryClient, frame: RealtimeFrame): void {
  if (frame.message.kind === "approval") void queryClient.invalidateQueries({ queryKey: queryKeys.approvals });
}

/** Keeps the badge at the number of waiting approvals and announces each new one once. */
export function useApprovalAlerts(): void {
  const { data, dataUpdatedAt } = useApprovals();
  // A click can come long after its notification (the host keeps it until the window gains focus): once
  // another session is signed in, or none, it opens nothing.
  const stillShown = useStillShownSession();
  // The ids of the previous list; none until the first list, which only sets the baseline.
  const seen = useRef<Set<string> | null>(null);

  useEffect(() => {
    return () => void showApprovalBadge(0);
  }, []);

  useEffect(() => {
    const list = data;
    if (!list) return;
    void showApprovalBadge(list.length);
    const previous = seen.current;
    seen.current = new Set(list.map((a) => String(a.pending_action_id)));
    if (!previous) return;
    for (const approval of list) {
      if (previous.has(String(approval.pending_action_id)) || isApprovalOnScreen(approval)) continue;
      void notifyUser(APPROVAL_TITLE, approvalNotificationBody(approval), () => {
        if (stillShown()) openApproval(approval);
      });
    }
    // A refetch with the same content keeps the same list; its time still marks a new arrival.
  }, [data, dataUpdatedAt, stillShown]);
}
