// Read marks on their way to the service. A conversation list the service built before it had a mark
// would bring back the unread count the user has just cleared; so a list asked for before a mark
// settled keeps that conversation's local unread count and read mark.
import type { QueryClient } from "@tanstack/react-query";
import { sameId } from "./ids";
import { queryKeys } from "./queryKeys";
import type { Conversation, Id } from "./types";

interface Mark {
  /** The book's clock when the service answered the mark; null while it is on its way. */
  settledAt: number | null;
}

interface MarkBook {
  clock: number;
  marks: Map<string, Mark>;
}

// One book per query cache, so it goes with the cache it guards.
const books = new WeakMap<QueryClient, MarkBook>();

function bookOf(queryClient: QueryClient): MarkBook {
  let book = books.get(queryClient);
  if (!book) {
    book = { clock: 0, marks: new Map() };
    books.set(queryClient, book);
  }
  return book;
}

/** Forgets the marks of a session that ended: the next one's lists owe them nothing. */
export function forgetReadMarks(queryClient: QueryClient): void {
  books.delete(queryClient);
}

/** Notes a read mark of the conversation; `sent` settles once the service has answered it. */
export function noteReadMark(queryClient: QueryClient, conversationId: Id, sent: Promise<unknown>): void {
  const book = bookOf(queryClient);
  const mark: Mark = { settledAt: null };
  const key = String(conversationId);
  book.marks.set(key, mark);
  const settle = () => {
    mark.settledAt = ++book.clock;
  };
  sent.then(settle, settle);
}

/** The conversation list from `fetchList`, with the local read state kept where the list may predate a mark. */
export async function fetchConversationsKeepingReadMarks(
  queryClient: QueryClient,
  fetchList: () => Promise<Conversation[]>,
): Promise<Conversation[]> {
  const book = bookOf(queryClient);
  const askedAt = ++book.clock;
  const list = await fetchList();
  const cached = queryClient.getQueryData<Conversation[]>(queryKeys.conversations);
  return list.map((c) => {
    const mark = book.marks.get(String(c.id));
    if (!mark || (mark.settledAt !== null && mark.settledAt < askedAt)) return c;
    const local = cached?.find((x) => sameId(x.id, c.id));
    if (!local) return c;
    return { ...c, unread_count: local.unread_count, last_read_message_id: local.last_read_message_id };
  });
}
