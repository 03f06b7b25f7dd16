import type {
  AcceptInviteForm,
  ActionItem,
  ActionItemDecision,
  ActivityEntry,
  ApprovalDecision,
  AuthResult,
  Connection,
  Conversation,
  CreateMeetingForm,
  DelegationDecision,
  Id,
  Invite,
  InviteResult,
  Meeting,
  MeetingChange,
  MeetingDetail,
  MeResult,
  Member,
  MessagePage,
  MessagesOptions,
  NewMessage,
  PageEntry,
  PendingApproval,
  PostedMessage,
  Schedule,
  SignUpForm,
  SlackSignInForm,
  UrlAnswer,
  UsageReport,
  VerifyForm,
  WorkspaceChoice,
} from "./types";
import type { Recorder } from "../desktop/recorder";
import { readJson } from "./readJson";
import { withoutTrailingSlash } from "./serverUrl";

export const SERVICE_URL: string = import.meta.env.VANTLE_SERVICE_URL;
export const STAGING_SERVICE_URL: string = import.meta.env.VANTLE_STAGING_SERVICE_URL;

export class ApiError extends Error {
  readonly status: number;
  readonly code: string;
  readonly body: unknown;

  constructor(status: number, code: string, message: string, body: unknown = null) {
    super(message);
    this.name = "ApiError";
    this.status = status;
    this.code = code;
    this.body = body;
  }
}

export class ChooseWorkspaceError extends ApiError {
  readonly workspaces: WorkspaceChoice[];

  constructor(workspaces: WorkspaceChoice[]) {
    super(409, "choose_workspace", "Pick a workspace.", { workspaces });
    this.name = "ChooseWorkspaceError";
    this.workspaces = workspaces;
  }
}

export const CODE_TEXTS: Readonly<Record<string, string>> = Object.freeze({
  invite_limit_reached:
    "Your workspace has sent all the invites it can for now: 50 a day, and up to 100 waiting at once. Revoke invites nobody used, or try again tomorrow.",
});

export function codeText(code: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(CODE_TEXTS, code) ? CODE_TEXTS[code] : undefined;
}

export function statusText(status: number): string {
  if (status === 403) return "You do not have permission to do that.";
  if (status === 404) return "That could not be found. It may have been removed.";
  if (status === 413) return "That is too large to send.";
  if (status === 422) return "Something in that did not look right.";
  if (status === 429) return "Too many tries. Wait a minute and try again.";
  if (status >= 500) return "Vek's server had a problem. Try again in a moment.";
  return "Something went wrong. Try again.";
}

const OFFLINE_TEXT = "Could not reach Vek. Check your connection and try again.";

/**
 * One id as one path segment. Ids come from the service and from links, and the
 * request carries the bearer token, so an id must never add segments, a query or a
 * fragment. "." and ".." (in any escaped form) are still dot segments to the URL
 * parser, and an empty id drops a segment, so those are refused before sending.
 */
export function pathSegment(id: Id): string {
  const text = String(id);
  if (text === "" || /^(\.|%2e){1,2}$/i.test(text)) {
    throw new ApiError(0, "error", "Something went wrong. Try again.");
  }
  return encodeURIComponent(text);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

type Method = "GET" | "POST" | "PATCH" | "DELETE";

export class ApiClient {
  readonly baseUrl: string;
  readonly token: () => string | null | undefined;
  onUnauthorized: () => void;
  onMeetingsOnly: () => void;
  /** A recorder of the client's own in place of the host's (tests and demos). */
  mockRecorder?: (this: ApiClient) => Recorder;

  constructor(
    baseUrl: string,
    token: () => string | null | undefined,
    onUnauthorized: () => void = () => {},
    onMeetingsOnly: () => void = () => {},
  ) {
    this.baseUrl = baseUrl;
    this.token = token;
    this.onUnauthorized = onUnauthorized;
    this.onMeetingsOnly = onMeetingsOnly;
  }

  url(path: string): string {
    return `${withoutTrailingSlash(this.baseUrl)}/app-api/v1/${path}`;
  }

  async request<T = unknown>(method: Method, path: string, body?: unknown, auth = true): Promise<T> {
    const headers: Record<string, string> = { Accept: "application/json" };
    let payload: BodyInit | undefined;
    if (body instanceof FormData) {
      payload = body;
    } else if (body !== undefined) {
      payload = JSON.stringify(body);
      headers["Content-Type"] = "application/json";
    }
    const sentToken = auth ? (this.token() ?? null) : null;
    if (auth && sentToken) headers.Authorization = `Bearer ${sentToken}`;

    let res: Response;
    try {
      res = await fetch(this.url(path), { method, headers, body: payload });
    } catch {
      throw new ApiError(0, "offline", OFFLINE_TEXT);
    }
    if (res.status === 204 || res.status === 202) return undefined as T;

    const parsed = await readJson(res);
    if (res.status >= 200 && res.status <= 299) return parsed as T;

    // A 401 to a request made with an earlier token must not sign out whoever holds the current one.
    if (res.status === 401 && auth && (this.token() ?? null) === sentToken) this.onUnauthorized();
    if (res.status === 409 && isObject(parsed) && Array.isArray(parsed.workspaces)) {
      throw new ChooseWorkspaceError(parsed.workspaces as WorkspaceChoice[]);
    }
    const code = isObject(parsed) && parsed.error != null ? String(parsed.error) : "error";
    if (res.status === 403 && code === "meetings_only") this.onMeetingsOnly();
    const serviceMessage = isObject(parsed) && parsed.message != null ? String(parsed.message) : undefined;
    throw new ApiError(res.status, code, codeText(code) ?? serviceMessage ?? statusText(res.status), parsed);
  }

  // Sign-in: these never carry the bearer token.
  async signUp(form: SignUpForm): Promise<void> {
    await this.request("POST", "auth/sign_up", form, false);
  }
  async requestCode(email: string): Promise<void> {
    await this.request("POST", "auth/code", { email }, false);
  }
  verify(form: VerifyForm): Promise<AuthResult> {
    const body: Record<string, unknown> = {
      email: form.email,
      code: form.code,
      device_name: form.device_name,
      platform: form.platform,
    };
    if (form.workspace_id !== undefined && form.workspace_id !== null) body.workspace_id = form.workspace_id;
    return this.request("POST", "auth/verify", body, false);
  }
  acceptInvite(form: AcceptInviteForm): Promise<AuthResult> {
    return this.request("POST", "invites/accept", form, false);
  }
  slackSignIn(form: SlackSignInForm): Promise<AuthResult> {
    return this.request("POST", "auth/slack", form, false);
  }

  async signOut(): Promise<void> {
    await this.request("DELETE", "session");
  }
  me(): Promise<MeResult> {
    return this.request("GET", "me");
  }

  members(): Promise<Member[]> {
    return this.request("GET", "members");
  }
  async removeMember(id: Id): Promise<void> {
    await this.request("DELETE", `members/${pathSegment(id)}`);
  }
  invites(): Promise<Invite[]> {
    return this.request("GET", "invites");
  }
  invite(emails: string[]): Promise<{ results: InviteResult[] }> {
    return this.request("POST", "invites", { emails });
  }
  async revokeInvite(id: Id): Promise<void> {
    await this.request("DELETE", `invites/${pathSegment(id)}`);
  }

  conversations(): Promise<Conversation[]> {
    return this.request("GET", "conversations");
  }
  createConversation(name: string): Promise<Conversation> {
    return this.request("POST", "conversations", { name });
  }
  async joinConversation(id: Id): Promise<void> {
    await this.request("POST", `conversations/${pathSegment(id)}/membership`);
  }
  async leaveConversation(id: Id): Promise<void> {
    await this.request("DELETE", `conversations/${pathSegment(id)}/membership`);
  }
  messages(id: Id, options: MessagesOptions = {}): Promise<MessagePage> {
    const query = new URLSearchParams();
    if (options.before != null) query.append("before", String(options.before));
    if (options.thread_root_id != null) query.append("thread_root_id", String(options.thread_root_id));
    const qs = query.toString();
    return this.request("GET", `conversations/${pathSegment(id)}/messages${qs ? `?${qs}` : ""}`);
  }
  postMessage(id: Id, message: NewMessage): Promise<PostedMessage> {
    const form = new FormData();
    form.append("body", message.body);
    if (message.thread_root_id != null) form.append("thread_root_id", String(message.thread_root_id));
    for (const file of message.files ?? []) form.append("files[]", file, file.name);
    return this.request("POST", `conversations/${pathSegment(id)}/messages`, form);
  }
  async markRead(id: Id, messageId: number): Promise<void> {
    await this.request("POST", `conversations/${pathSegment(id)}/read`, { message_id: messageId });
  }

  pendingApprovals(): Promise<PendingApproval[]> {
    return this.request("GET", "approvals");
  }
  async decideApproval(pendingActionId: Id, decision: ApprovalDecision): Promise<void> {
    await this.request("POST", `approvals/${pathSegment(pendingActionId)}/decision`, { decision });
  }
  async decideDelegation(grantId: Id, decision: DelegationDecision): Promise<void> {
    await this.request("POST", `delegations/${pathSegment(grantId)}/decision`, { decision });
  }
  async stopRun(runId: Id): Promise<void> {
    await this.request("POST", `runs/${pathSegment(runId)}/stop`);
  }
  async freeRerun(runId: Id, feedback: string): Promise<void> {
    await this.request("POST", `runs/${pathSegment(runId)}/free_rerun`, { feedback });
  }
  async restoreMemory(id: Id): Promise<void> {
    await this.request("POST", `memories/${pathSegment(id)}/restore`);
  }
  async resolveContradiction(id: Id, keep: boolean): Promise<void> {
    await this.request("POST", `memories/${pathSegment(id)}/contradiction`, { keep });
  }

  connections(): Promise<Connection[]> {
    return this.request("GET", "connections");
  }
  linkConnection(connectorId: Id): Promise<UrlAnswer> {
    return this.request("POST", `connections/${pathSegment(connectorId)}/link`);
  }
  async disconnect(id: Id): Promise<void> {
    await this.request("DELETE", `connections/${pathSegment(id)}`);
  }

  artifactUrl(id: Id): string {
    return this.url(`artifacts/${pathSegment(id)}`);
  }
  /** Raw bytes with only the bearer header; no callback runs, not even for 401. */
  async downloadArtifact(id: Id): Promise<Blob> {
    const headers: Record<string, string> = {};
    const token = this.token();
    if (token) headers.Authorization = `Bearer ${token}`;
    const res = await fetch(this.artifactUrl(id), { method: "GET", headers });
    if (res.status < 200 || res.status > 299) {
      throw new ApiError(res.status, "download_failed", "That file could not be downloaded.");
    }
    return res.blob();
  }
  openPage(family: string): Promise<UrlAnswer> {
    return this.request("POST", `pages/${pathSegment(family)}/open`);
  }

  usage(): Promise<UsageReport> {
    return this.request("GET", "usage");
  }
  pages(): Promise<PageEntry[]> {
    return this.request("GET", "pages");
  }
  schedules(): Promise<Schedule[]> {
    return this.request("GET", "schedules");
  }
  async setScheduleEnabled(id: Id, enabled: boolean): Promise<void> {
    await this.request("PATCH", `schedules/${pathSegment(id)}`, { enabled });
  }
  async deleteSchedule(id: Id): Promise<void> {
    await this.request("DELETE", `schedules/${pathSegment(id)}`);
  }
  activity(): Promise<ActivityEntry[]> {
    return this.request("GET", "activity");
  }

  meetings(options: { before?: string | null } = {}): Promise<Meeting[]> {
    const path = options.before ? `meetings?before=${encodeURIComponent(options.before)}` : "meetings";
    return this.request("GET", path);
  }
  meeting(id: Id): Promise<MeetingDetail> {
    return this.request("GET", `meetings/${pathSegment(id)}`);
  }
  async createMeeting(form: CreateMeetingForm): Promise<Meeting> {
    const body = form.title ? { title: form.title, started_at: form.started_at } : { started_at: form.started_at };
    const answer = await this.request<{ meeting: Meeting }>("POST", "meetings", body);
    return answer.meeting;
  }
  async updateMeeting(id: Id, change: MeetingChange): Promise<Meeting> {
    const answer = await this.request<{ meeting: Meeting }>("PATCH", `meetings/${pathSegment(id)}`, change);
    return answer.meeting;
  }
  async finishMeeting(id: Id, endedAt: string): Promise<void> {
    await this.request("POST", `meetings/${pathSegment(id)}/finish`, { ended_at: endedAt });
  }
  async deleteMeeting(id: Id): Promise<void> {
    await this.request("DELETE", `meetings/${pathSegment(id)}`);
  }
  async decideActionItem(meetingId: Id, itemId: Id, decision: ActionItemDecision): Promise<ActionItem> {
    const answer = await this.request<{ action_item: ActionItem }>(
      "POST",
      `meetings/${pathSegment(meetingId)}/action_items/${pathSegment(itemId)}/decision`,
      { decision },
    );
    return answer.action_item;
  }
}
