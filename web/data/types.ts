// Answer records of the service, as far as the client reads them; records may carry more fields.

export type Id = string | number;

export interface User {
  id: Id;
  display_name: string;
  role: string;
}

export interface Workspace {
  id: Id;
  name: string;
  surface?: string | null;
}

export interface AuthResult {
  token: string;
  user: User;
  workspace: Workspace;
}

export interface MeResult {
  user: User;
  workspace: Workspace;
  vek_dm_id?: Id | null;
}

export interface WorkspaceChoice {
  id: Id;
  name: string;
}

export interface Conversation {
  id: Id;
  kind: "vek_dm" | "channel" | string;
  name: string;
  member: boolean;
  unread_count: number;
  last_message_id: number | null;
  last_read_message_id: number | null;
}

export interface MessageAttachment {
  id?: Id;
  filename: string;
  mime: string;
  bytes: number;
  url?: string;
}

export interface MessageAuthor {
  id: Id;
  display_name: string;
}

export interface Message {
  id: number;
  conversation_id: Id;
  thread_root_id: Id | null;
  author: MessageAuthor | null;
  body: string;
  run_id: Id | null;
  attachments: MessageAttachment[];
  reply_count: number;
  last_reply_at: string | null;
  created_at: string;
  edited_at: string | null;
  deleted_at: string | null;
  kind: string;
  payload: Record<string, unknown> | null;
}

export interface SkippedFile {
  name: string;
  reason: string;
}

export interface PostedMessage extends Message {
  skipped_files?: SkippedFile[];
}

export interface MessagePage {
  messages: Message[];
  has_more: boolean;
}

export interface PendingApproval {
  pending_action_id: Id;
  conversation_id: Id;
  conversation_kind: "vek_dm" | "channel" | string;
  conversation_name: string;
  thread_root_id: Id | null;
  message_id: number;
  message: {
    body: string;
    payload: { headline?: string; recipients?: unknown; args_summary?: unknown } | null;
  };
}

export interface Member {
  id: Id;
  display_name: string;
  role: string;
  joined_at: string;
}

export interface Invite {
  id: Id;
  sent_at: string;
  invited_by: string;
  status: "pending" | "accepted" | "revoked" | "expired" | string;
}

export interface InviteResult {
  index: number;
  status: "sent" | "already_invited" | "already_member" | "not_sent" | string;
  error?: string | null;
}

export interface Connection {
  id: Id | null;
  connector_id: Id;
  name: string;
  description: string;
  connected: boolean;
  connected_at: string | null;
}

export interface UrlAnswer {
  url: string;
}

export interface UsagePerson {
  user_id: Id | null;
  display_name: string;
  credits_used: number;
}

export interface UsageModel {
  id: Id;
  credit_multiplier: number | null;
  default: boolean;
}

export interface UsageReport {
  allowance: number | null;
  credits_used: number;
  period_start: string;
  period_end: string;
  per_person_cap: number | null;
  people: UsagePerson[];
  limits: {
    per_person_cap: number | null;
    workspace_cap: number | null;
    connect_admin_only: boolean;
  } | null;
  models: UsageModel[] | null;
}

export interface PageEntry {
  family: string;
  title: string;
  published_at: string | null;
  owner_name: string | null;
  schedule_name: string | null;
}

export interface Schedule {
  id: Id;
  name: string;
  summary: string;
  enabled: boolean;
  mine: boolean;
  owner: { display_name: string } | null;
}

export interface ActivityEntry {
  id: Id;
  what: string;
  at: string;
  by: string | null;
  status: string;
}

export interface Meeting {
  id: string;
  title: string;
  started_at: string;
  ended_at: string | null;
  status: "recording" | "finishing" | "ready" | "failed" | string;
  user_notes: string | null;
  summary: string;
  notes: string;
  failure_reason: string | null;
  credits_used: number | null;
}

export interface TranscriptSegment {
  source: string;
  sequence: number;
  offset_ms: number;
  status: string;
  text: string;
}

export interface ActionItem {
  id: Id;
  text: string;
  owner_hint: string | null;
  status: "offered" | "accepted" | "done" | "declined" | string;
  run_id: Id | null;
}

export interface MeetingDetail {
  meeting: Meeting;
  segments?: TranscriptSegment[];
  action_items?: ActionItem[];
}

// Request forms.

export interface SignUpForm {
  email: string;
  display_name: string;
  workspace_name: string;
}

export interface VerifyForm {
  email: string;
  code: string;
  device_name: string;
  platform: string;
  workspace_id?: Id;
}

export type AcceptInviteForm = ({ code: string } | { token: string }) & {
  email: string;
  display_name: string;
  device_name: string;
};

export interface SlackSignInForm {
  code: string;
  code_verifier: string;
  device_name: string;
  platform: string;
}

export interface MessagesOptions {
  before?: Id | null;
  thread_root_id?: Id | null;
}

export interface NewMessage {
  body: string;
  thread_root_id?: Id | null;
  files?: File[];
}

export interface CreateMeetingForm {
  title?: string;
  started_at: string;
}

export type MeetingChange = { title: string } | { user_notes: string };

export type ApprovalDecision = "approve" | "approve_always" | "deny";
export type DelegationDecision = "allow" | "deny";
export type ActionItemDecision = "do" | "skip";
