// How the invite card reads addresses, decides what a send may carry and words what came back.
import { ApiError, codeText } from "../../data/api";
import type { InviteResult } from "../../data/types";

export const INVITE_ADDRESS_PATTERN = /^[^\s@,;<>]+@[^\s@,;<>]+\.[^\s@,;<>]{2,}$/;
export const MAX_INVITES_PER_SEND = 20;

export const INVITE_HELP =
  "They get an email with a code and a link to download Vantle. We keep no copy of the address, not even part of it.";
export const TOO_MANY_INVITES = "Up to 20 addresses at a time. Send these, then the rest.";
const NOT_SENT_FALLBACK = "Those invites did not send. Try again.";
const NOT_AN_ADDRESS = " does not look like an email address.";

export type InviteOutcomeStatus = "sent" | "already_invited" | "already_member" | "not_sent" | "duplicate";

export interface InviteOutcome {
  address: string;
  status: InviteOutcomeStatus | string;
  error?: string | null;
}

export const OUTCOME_TEXT: Readonly<Record<string, string>> = Object.freeze({
  sent: "Invite sent",
  already_invited: "Already invited. The earlier invite still works.",
  already_member: "Already on the team",
  not_sent: "The email did not go out. It is still in the box, so try again in a minute.",
  duplicate: "Listed twice, sent once",
});

export function outcomeText(status: string): string {
  return Object.prototype.hasOwnProperty.call(OUTCOME_TEXT, status) ? OUTCOME_TEXT[status] : "";
}

/** Addresses out of typed or pasted text: lists split at commas, semicolons and line breaks, names dropped. */
export function parseInviteAddresses(text: string): string[] {
  const addresses: string[] = [];
  for (const piece of text.split(/[,;\r\n]+/)) {
    const bracketed = /<([^>]+)>/.exec(piece);
    const parts = bracketed ? [bracketed[1]] : piece.split(/\s+/);
    for (const part of parts) {
      const address = part.trim().toLowerCase();
      if (address !== "") addresses.push(address);
    }
  }
  return addresses;
}

export function isInviteAddress(address: string): boolean {
  return INVITE_ADDRESS_PATTERN.test(address);
}

/** What a send would carry: the chips, then what the input still holds. */
export function inviteCandidates(chips: readonly string[], input: string): string[] {
  return input.trim() === "" ? [...chips] : [...chips, ...parseInviteAddresses(input)];
}

export function canSendInvites(candidates: readonly string[]): boolean {
  return (
    candidates.length > 0 && candidates.length <= MAX_INVITES_PER_SEND && candidates.every((a) => isInviteAddress(a))
  );
}

export interface InviteMessage {
  text: string;
  isError: boolean;
}

/** The line under the address field: the first problem that applies, else the help. */
export function inviteMessage(
  candidates: readonly string[],
  failure: { error: unknown; sent: readonly string[] } | null,
): InviteMessage {
  const invalid = candidates.find((a) => !isInviteAddress(a));
  if (invalid !== undefined) return { text: invalid + NOT_AN_ADDRESS, isError: true };
  if (candidates.length > MAX_INVITES_PER_SEND) return { text: TOO_MANY_INVITES, isError: true };
  if (failure) return { text: inviteErrorText(failure.error, failure.sent), isError: true };
  return { text: INVITE_HELP, isError: false };
}

/** One outcome per sent address, by position; an address the service left unanswered was a repeat. */
export function inviteOutcomes(sent: readonly string[], results: readonly InviteResult[]): InviteOutcome[] {
  return sent.map((address, index) => {
    const result = results.find((r) => r.index === index);
    return result ? { address, status: result.status, error: result.error ?? null } : { address, status: "duplicate" };
  });
}

function invalidIndexes(body: unknown): number[] {
  const list =
    typeof body === "object" && body !== null ? (body as { invalid_indexes?: unknown }).invalid_indexes : null;
  return Array.isArray(list) ? list.filter((i): i is number => Number.isInteger(i)) : [];
}

export function inviteErrorText(error: unknown, sent: readonly string[]): string {
  if (!(error instanceof ApiError)) return NOT_SENT_FALLBACK;
  if (error.code === "invalid_email") {
    const named = invalidIndexes(error.body)
      .filter((i) => i >= 0 && i < sent.length)
      .map((i) => sent[i]);
    // Positions that all lie outside what was sent name nobody: the service's sentence says more.
    if (named.length === 1) return named[0] + NOT_AN_ADDRESS;
    if (named.length > 1) return `These do not look like email addresses: ${named.join(", ")}.`;
  }
  return codeText(error.code) ?? error.message;
}
