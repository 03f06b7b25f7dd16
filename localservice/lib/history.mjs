// A long history in #random, enough to page through: thousands of messages over several weeks, a thread
// whose replies fill more than a page near the newest messages, and another far back in the history.
import { addMessage, authorOf } from "./world.mjs";

export const HISTORY = {
  conversationId: 105,
  count: 3000,
  repliesPerThread: 60,
  // Positions in the history (from 0, oldest first) of the messages that start the long threads.
  recentThreadAt: 2990,
  oldThreadAt: 200,
  days: 21,
};

const LINES = [
  "Lunch order is in.",
  "Has anyone seen the **blue** notebook?",
  "The coffee machine works again.",
  "Reminder: the office closes early on Friday.",
  "Photos from the offsite are in the shared folder.",
  "Who wants to join the running club?",
  "The printer on the second floor is out of toner.",
  "Happy birthday, Ben!",
];

export function seedHistory(world) {
  const people = [world.users.get(11), world.users.get(12)].map(authorOf);
  const { conversationId, count, days } = HISTORY;
  const start = Date.now() - days * 86_400_000;
  // Spread over the days in runs of three by one author a minute apart, so rows group and days divide.
  const runStep = Math.floor((days * 86_400_000 - 3_600_000) / Math.ceil(count / 3));
  const roots = {};
  let last = null;
  for (let i = 0; i < count; i++) {
    const at = start + Math.floor(i / 3) * runStep + (i % 3) * 60_000;
    last = addMessage(world, {
      conversation_id: conversationId,
      author: people[Math.floor(i / 3) % 2],
      body: `${LINES[i % LINES.length]} (${i + 1})`,
      created_at: new Date(at).toISOString(),
    });
    const thread = i === HISTORY.recentThreadAt ? "recent" : i === HISTORY.oldThreadAt ? "old" : null;
    if (!thread) continue;
    roots[thread] = last;
    // Replies a second apart, before the next message of the channel: ids keep growing with time.
    for (let r = 0; r < HISTORY.repliesPerThread; r++) {
      addMessage(world, {
        conversation_id: conversationId,
        thread_root_id: last.id,
        author: people[r % 2],
        body: `Reply ${r + 1} in the thread`,
        created_at: new Date(at + (r + 1) * 1000).toISOString(),
      });
    }
  }
  for (const person of people) world.reads.set(`${person.id}:${conversationId}`, last.id);
  return { recentRootId: roots.recent.id, oldRootId: roots.old.id, lastId: last.id };
}
