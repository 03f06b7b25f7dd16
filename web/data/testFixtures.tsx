// Records for the tests of the data layer and the screens, complete, with what a case changes laid over;
// and a signed-in app around what a test renders.
import type { QueryClient } from "@tanstack/react-query";
import type { ReactNode } from "react";
import { ApiClient } from "./api";
import { AppProvider } from "./app";
import type { CableClient } from "./cable";
import type { Conversation, Message, PendingApproval, User, Workspace } from "./types";

export const ADA: User = { id: 11, display_name: "Ada Park", role: "admin" };
export const BEN: User = { id: 12, display_name: "Ben Ortiz", role: "member" };
export const NORTHWIND: Workspace = { id: 1, name: "Northwind Studio", surface: "app" };
export const TEST_SERVER = "https://svc.test";

/** A provider signed in as `user`, its client talking to TEST_SERVER (tests stub fetch). */
export function signedInWrapper(
  queryClient: QueryClient,
  {
    user = ADA,
    workspace = NORTHWIND,
    realtime = null,
  }: { user?: User; workspace?: Workspace; realtime?: CableClient | null } = {},
) {
  const api = new ApiClient(TEST_SERVER, () => "tok");
  const session = { token: "tok", user, workspace };
  return function SignedIn({ children }: { children?: ReactNode }) {
    return (
      <AppProvider api={api} realtime={realtime} initialSession={session} queryClient={queryClient}>
        {children}
      </AppProvider>
    );
  };
}

export function message(id: number, fields: Partial<Message> = {}): Message {
  return {
    id,
    conversation_id: 102,
    thread_root_id: null,
    author: { id: 12, display_name: "Ben Ortiz" },
    body: `message ${id}`,
    run_id: null,
    attachments: [],
    reply_count: 0,
    last_reply_at: null,
    created_at: "2026-03-02T10:00:00.000Z",
    edited_at: null,
    deleted_at: null,
    kind: "text",
    payload: null,
    ...fields,
  };
}

export function conversation(id: number, fields: Partial<Conversation> = {}): Conversation {
  return {
    id,
    kind: "channel",
    name: `channel-${id}`,
    member: true,
    unread_count: 0,
    last_message_id: null,
    last_read_message_id: null,
    ...fields,
  };
}

export function approval(id: string, fields: Partial<PendingApproval> = {}): PendingApproval {
  return {
    pending_action_id: id,
    conversation_id: 102,
    conversation_kind: "channel",
    conversation_name: "general",
    thread_root_id: null,
    message_id: 1500,
    message: { body: "I would like to send the recap.", payload: { headline: "Send the **recap**" } },
    ...fields,
  };
}
