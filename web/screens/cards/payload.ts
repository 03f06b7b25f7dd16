// Readers of the per-kind payloads of Vek's messages. The payload is outside input: every reader
// takes what it finds and gives a value of the right type for anything missing or mistyped.
import type { Id, Message } from "../../data/types";

export type PayloadObject = Record<string, unknown>;

/** A JSON object; null, a list and a scalar are not. */
export function isPayloadObject(value: unknown): value is PayloadObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A text field; a number is shown as written, anything else counts as empty. */
export function text(payload: PayloadObject | null, key: string): string {
  const value = payload?.[key];
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return "";
}

export function flag(payload: PayloadObject | null, key: string): boolean {
  return payload?.[key] === true;
}

/** An identifier as the service sends it, or null when it is missing, empty or not an id. */
export function idOf(value: unknown): Id | null {
  if (typeof value === "number" && Number.isFinite(value)) return value;
  if (typeof value === "string" && value !== "") return value;
  return null;
}

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

function objects(value: unknown): PayloadObject[] {
  return Array.isArray(value) ? value.filter(isPayloadObject) : [];
}

export interface WorkingStep {
  kind: string;
  text: string;
}

export interface WorkingPayload {
  state: string;
  lines: WorkingStep[];
  stoppable: boolean;
}

export function readWorking(payload: PayloadObject): WorkingPayload {
  const raw = Array.isArray(payload.lines) ? payload.lines : [];
  const lines = raw.flatMap((line): WorkingStep[] => {
    if (typeof line === "string") return [{ kind: "plain", text: line }];
    if (!isPayloadObject(line)) return [];
    return [{ kind: text(line, "kind") || "plain", text: text(line, "text") }];
  });
  return { state: text(payload, "state"), lines, stoppable: flag(payload, "stoppable") };
}

export interface Artifact {
  id: Id | null;
  filename: string;
  mime: string;
  bytes: number;
}

export interface AnswerPayload {
  artifacts: Artifact[];
  receipt: string;
  freeRerun: string;
}

export function readAnswer(payload: PayloadObject | null): AnswerPayload {
  const artifacts = objects(payload?.artifacts).map((a) => ({
    id: idOf(a.id),
    filename: text(a, "filename"),
    mime: text(a, "mime"),
    bytes: count(a.bytes),
  }));
  return { artifacts, receipt: text(payload, "receipt"), freeRerun: text(payload, "free_rerun") };
}

export interface ApprovalPayload {
  pendingActionId: Id | null;
  status: string;
  canDecide: boolean;
  headline: string;
  recipients: string;
  argsSummary: string;
  provenance: string;
  alwaysAllowWarning: string;
  decidedBy: string;
}

export function readApproval(payload: PayloadObject): ApprovalPayload {
  return {
    pendingActionId: idOf(payload.pending_action_id),
    status: text(payload, "status"),
    canDecide: payload.can_decide !== false,
    headline: text(payload, "headline"),
    recipients: text(payload, "recipients"),
    argsSummary: text(payload, "args_summary"),
    provenance: text(payload, "provenance"),
    alwaysAllowWarning: text(payload, "always_allow_warning"),
    decidedBy: text(payload, "decided_by"),
  };
}

export interface ConnectionPayload {
  status: string;
  connectorId: Id | null;
  connectorName: string;
}

export function readConnection(payload: PayloadObject): ConnectionPayload {
  return {
    status: text(payload, "status"),
    connectorId: idOf(payload.connector_id),
    connectorName: text(payload, "connector_name"),
  };
}

export interface DelegationPayload {
  grantId: Id | null;
  status: string;
  toolkit: string;
  intent: string;
  decidedBy: string;
}

export function readDelegation(payload: PayloadObject): DelegationPayload {
  return {
    grantId: idOf(payload.grant_id),
    status: text(payload, "status"),
    toolkit: text(payload, "toolkit"),
    intent: text(payload, "intent"),
    decidedBy: text(payload, "decided_by"),
  };
}

export interface MemoryReceiptPayload {
  memoryId: Id | null;
  pendingContradiction: boolean;
  previousContent: string;
  superseded: boolean;
  resolution: string;
}

export function readMemoryReceipt(payload: PayloadObject): MemoryReceiptPayload {
  return {
    memoryId: idOf(payload.memory_id),
    pendingContradiction: flag(payload, "pending_contradiction"),
    previousContent: text(payload, "previous_content"),
    superseded: flag(payload, "superseded"),
    resolution: text(payload, "resolution"),
  };
}

export interface RememberedItem {
  scope: string;
  content: string;
}

export interface MemoryListPayload {
  memories: RememberedItem[];
  hasMore: boolean;
  privateCount: number;
}

export function readMemoryList(payload: PayloadObject): MemoryListPayload {
  const memories = objects(payload.memories).map((m) => ({
    scope: text(m, "scope"),
    content: text(m, "content"),
  }));
  return { memories, hasMore: flag(payload, "has_more"), privateCount: count(payload.private_count) };
}

export interface PagePayload {
  status: string;
  family: string;
  title: string;
}

export function readPage(payload: PayloadObject): PagePayload {
  return { status: text(payload, "status"), family: text(payload, "family"), title: text(payload, "title") };
}

export function noticeTone(payload: unknown): "warning" | "info" {
  return isPayloadObject(payload) && payload.tone === "warning" ? "warning" : "info";
}

/** The message's body as text, whatever the service sent. */
export function bodyOf(message: Message): string {
  return typeof message.body === "string" ? message.body : "";
}

/** The address of a {url} answer; a missing one fails the action like any other bad answer. */
export function answerUrl(answer: unknown): string {
  if (isPayloadObject(answer) && typeof answer.url === "string" && answer.url !== "") return answer.url;
  throw new Error("the answer holds no address");
}
