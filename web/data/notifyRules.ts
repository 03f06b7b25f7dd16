// Which arriving messages are worth a desktop notification, and what the notification says.
import { plainLine } from "./text";
import { sameId } from "./ids";
import type { Conversation, Id, Message, User } from "./types";

const TITLE_BODY_LENGTH = 180;

// Escapes every character a pattern gives a meaning to; "-" has none outside a class.
const escapePattern = (text: string) => text.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");

/**
 * An at-sign mention of the whole display name or its first word. The name must end where a word would:
 * at the end, a blank or punctuation, never inside a longer word. Letters of any script count, so a name
 * ending in "é" or "-" matches where a plain word boundary would not.
 */
export function mentionsName(body: string, name: string): boolean {
  const whole = name.trim();
  const first = whole.split(/\s+/)[0] ?? "";
  const candidates = [whole, first].filter((c) => c !== "").map(escapePattern);
  if (candidates.length === 0) return false;
  const pattern = new RegExp(`(^|\\s)@(${candidates.join("|")})(?![\\p{L}\\p{M}\\p{N}_])`, "iu");
  return pattern.test(body);
}

export function shouldNotify(
  message: Message,
  conversation: Conversation | undefined,
  user: User,
  rootAuthorId: Id | null,
): boolean {
  if (!conversation || sameId(message.author?.id, user.id)) return false;
  const direct = conversation.kind === "vek_dm" || sameId(rootAuthorId, user.id);
  if (!message.author) return (message.kind === "answer" || message.kind === "private_answer") && direct;
  return mentionsName(message.body, user.display_name);
}

export function messageNotification(message: Message, conversation: Conversation): { title: string; body: string } {
  let title: string;
  if (message.author) title = `${message.author.display_name} in #${conversation.name}`;
  else title = conversation.kind === "vek_dm" ? "Vek" : `Vek in #${conversation.name}`;
  return { title, body: plainLine(message.body, TITLE_BODY_LENGTH) };
}
