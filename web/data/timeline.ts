// The cached timeline of a conversation or thread, and the pure merges that decide what the user sees.
import { replaceEqualDeep } from "@tanstack/react-query";
import type { RealtimeFrame } from "./cable";
import { sameId } from "./ids";
import type { Id, Message } from "./types";

export interface Timeline {
  messages: Message[];
  hasMore: boolean;
}

export interface TimelineScope {
  threadRootId: Id | null;
  viewerId: Id;
}

export const EMPTY_TIMELINE: Timeline = Object.freeze({
  messages: Object.freeze([]) as unknown as Message[],
  hasMore: false,
});

export const LOCAL_ID_BASE = 9_007_199_253_740_991;
let localCounter = 0;

export function nextLocalId(): number {
  localCounter += 1;
  return LOCAL_ID_BASE + localCounter;
}

export function isLocalId(id: number): boolean {
  return id > LOCAL_ID_BASE;
}

/** The scope of a cached timeline, from the last element of its key. */
export function scopeFromKey(threadPart: Id, viewerId: Id): TimelineScope {
  return { threadRootId: threadPart === "top" ? null : threadPart, viewerId };
}

export function isVisibleTo(message: Message, viewerId: Id): boolean {
  if (message.kind !== "private_answer") return true;
  const payload = message.payload;
  return (
    payload !== null &&
    typeof payload === "object" &&
    "visible_to_user_id" in payload &&
    payload.visible_to_user_id === viewerId
  );
}

export function belongsToTimeline(message: Message, scope: TimelineScope): boolean {
  if (!isVisibleTo(message, scope.viewerId)) return false;
  if (scope.threadRootId === null) return message.thread_root_id === null;
  return message.id === scope.threadRootId || message.thread_root_id === scope.threadRootId;
}

export function upsertMessage(messages: Message[], message: Message): Message[] {
  const at = messages.findIndex((m) => m.id === message.id);
  if (at >= 0) {
    const next = messages.slice();
    next[at] = message;
    return next;
  }
  const next = [...messages, message];
  if (messages.length === 0 || messages[messages.length - 1].id < message.id) return next;
  return next.sort((a, b) => a.id - b.id);
}

export function dropOptimisticEcho(messages: Message[], message: Message, viewerId: Id): Message[] {
  if (isLocalId(message.id) || !sameId(message.author?.id, viewerId)) return messages;
  if (messages.some((m) => m.id === message.id)) return messages;
  const at = messages.findIndex(
    (m) =>
      isLocalId(m.id) &&
      sameId(m.author?.id, viewerId) &&
      m.thread_root_id === message.thread_root_id &&
      m.body === message.body,
  );
  if (at < 0) return messages;
  return [...messages.slice(0, at), ...messages.slice(at + 1)];
}

export function mergeRealtimeEvent(timeline: Timeline, event: RealtimeFrame, scope: TimelineScope): Timeline {
  const m = event.message;
  if (
    scope.threadRootId === null &&
    m.thread_root_id !== null &&
    event.type === "message.created" &&
    isVisibleTo(m, scope.viewerId)
  ) {
    const at = timeline.messages.findIndex((r) => r.id === m.thread_root_id);
    if (at < 0) return timeline;
    const root = timeline.messages[at];
    const messages = timeline.messages.slice();
    messages[at] = { ...root, reply_count: root.reply_count + 1, last_reply_at: m.created_at };
    return { ...timeline, messages };
  }
  const present = timeline.messages.some((x) => x.id === m.id);
  if (!belongsToTimeline(m, scope)) {
    return present ? { ...timeline, messages: timeline.messages.filter((x) => x.id !== m.id) } : timeline;
  }
  if (
    !present &&
    event.type === "message.updated" &&
    timeline.hasMore &&
    timeline.messages.length > 0 &&
    m.id < timeline.messages[0].id
  ) {
    return timeline;
  }
  let messages = timeline.messages;
  if (event.type === "message.created") messages = dropOptimisticEcho(messages, m, scope.viewerId);
  return { ...timeline, messages: upsertMessage(messages, m) };
}

export function mergePage(
  timeline: Timeline,
  page: Message[],
  options: { older: boolean; hasMore: boolean },
  scope: TimelineScope,
): Timeline {
  let messages = timeline.messages;
  for (const m of page) if (belongsToTimeline(m, scope)) messages = upsertMessage(messages, m);
  const hasMore = options.older ? options.hasMore : timeline.messages.length > 0 ? timeline.hasMore : options.hasMore;
  return { messages, hasMore };
}

/**
 * The next timeline, with every message that did not change kept as the object held before, matched by id,
 * so that only the rows of changed messages render again (also when a page is put in front of the others).
 */
export function shareTimeline(previous: Timeline | undefined, next: Timeline): Timeline {
  if (!previous || previous === next) return next;
  const old = previous.messages;
  let unchanged = old.length === next.messages.length && previous.hasMore === next.hasMore;
  let j = 0;
  const messages = next.messages.map((m, i) => {
    while (j < old.length && old[j].id < m.id) j++;
    const kept = j < old.length && old[j].id === m.id ? replaceEqualDeep(old[j], m) : m;
    if (kept !== old[i]) unchanged = false;
    return kept;
  });
  return unchanged ? previous : { ...next, messages };
}
