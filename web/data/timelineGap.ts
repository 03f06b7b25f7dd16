// A refetch of the newest page after a long outage may not reach back to what is cached: the messages
// between would be silently missing. Older pages are fetched until the two meet, or the timeline starts
// afresh from the newest pages when they lie too far apart.
import { isLocalId, mergePage, type Timeline, type TimelineScope } from "./timeline";
import type { Message, MessagePage } from "./types";

/** Pages fetched to close a gap before the timeline is started afresh instead. */
export const MAX_GAP_PAGES = 10;

export interface NewestPages {
  /** The newest page and the older pages fetched behind it. */
  messages: Message[];
  /** Older messages exist behind the last page fetched. */
  hasMore: boolean;
  /** The pages never met the cached timeline: it is to be replaced, not merged. */
  fresh: boolean;
}

const oldestOf = (messages: readonly Message[]) => messages.reduce((min, m) => Math.min(min, m.id), Infinity);

export async function reachCached(
  cached: Timeline | undefined,
  newest: MessagePage,
  fetchBefore: (before: number) => Promise<MessagePage>,
  maxPages: number = MAX_GAP_PAGES,
): Promise<NewestPages> {
  const held = new Set((cached?.messages ?? []).filter((m) => !isLocalId(m.id)).map((m) => m.id));
  const messages = newest.messages.slice();
  let oldest = oldestOf(messages);
  const olderHeld = [...held].filter((id) => id < oldest);
  // The page meets the cache when its oldest message is cached too, or nothing cached is older.
  if (!newest.has_more || held.has(oldest) || olderHeld.length === 0) {
    return { messages, hasMore: newest.has_more, fresh: false };
  }
  const newestOlderHeld = Math.max(...olderHeld);
  let hasMore = true;
  for (let fetched = 0; fetched < maxPages && hasMore; fetched++) {
    const page = await fetchBefore(oldest);
    messages.push(...page.messages);
    hasMore = page.has_more && page.messages.length > 0;
    oldest = Math.min(oldest, oldestOf(page.messages));
    if (oldest <= newestOlderHeld || page.messages.some((m) => held.has(m.id))) {
      return { messages, hasMore, fresh: false };
    }
  }
  // Nothing older remains, so nothing can be missing; otherwise too far apart to bridge.
  return { messages, hasMore, fresh: hasMore };
}

/** The timeline started afresh from the pages: optimistic copies and what stands within them are kept. */
export function restartTimeline(cached: Timeline, pages: NewestPages, scope: TimelineScope): Timeline {
  const oldest = oldestOf(pages.messages);
  const kept = cached.messages.filter((m) => isLocalId(m.id) || m.id >= oldest);
  return mergePage(
    { messages: kept, hasMore: pages.hasMore },
    pages.messages,
    { older: true, hasMore: pages.hasMore },
    scope,
  );
}
