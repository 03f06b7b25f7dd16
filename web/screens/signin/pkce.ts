// Slack sign-in with PKCE (S256). The verifier lives in memory only, in one slot for the whole page:
// a return that arrives after a restart finds none, and only the newest start can finish.
import { withoutTrailingSlash } from "../../data/serverUrl";

let pendingVerifier: string | null = null;

export function base64url(bytes: Uint8Array): string {
  let binary = "";
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export function makeCodeVerifier(): string {
  return base64url(crypto.getRandomValues(new Uint8Array(32)));
}

export async function codeChallenge(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return base64url(new Uint8Array(digest));
}

/** The service's Slack start page for a new verifier, which replaces any earlier one. */
export async function beginSlackSignIn(serverUrl: string): Promise<string> {
  const verifier = makeCodeVerifier();
  // Taken before the digest's await, so the newest start holds the slot whatever order they finish in.
  pendingVerifier = verifier;
  const challenge = await codeChallenge(verifier);
  return `${withoutTrailingSlash(serverUrl)}/api/auth/app/slack?code_challenge=${encodeURIComponent(challenge)}`;
}

/** The pending verifier, at most once: the slot is empty afterwards. */
export function takeCodeVerifier(): string | null {
  const verifier = pendingVerifier;
  pendingVerifier = null;
  return verifier;
}
