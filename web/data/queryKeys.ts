import type { Id } from "./types";

export const queryKeys = {
  me: ["me"] as const,
  conversations: ["conversations"] as const,
  timelineAll: ["timeline"] as const,
  timeline: (conversationId: Id, threadRootId?: Id | null) =>
    ["timeline", conversationId, threadRootId ?? "top"] as const,
  /** A thread's root fetched on its own, for a thread whose page does not reach back to it. */
  threadRoot: (conversationId: Id, rootId: Id) => ["threadRoot", String(conversationId), String(rootId)] as const,
  members: ["members"] as const,
  invites: ["invites"] as const,
  connections: ["connections"] as const,
  usage: ["usage"] as const,
  approvals: ["approvals"] as const,
  pages: ["pages"] as const,
  schedules: ["schedules"] as const,
  activity: ["activity"] as const,
  meetings: ["meetings"] as const,
  meeting: (meetingId: string) => ["meeting", meetingId] as const,
  vekPendingAll: ["vekPending"] as const,
  vekPending: (conversationId: Id, threadRootId?: Id | null) =>
    ["vekPending", conversationId, threadRootId ?? "top"] as const,
};
