// Texts and input rules shared by the sign-in flows.
import { ApiError } from "../../data/api";
import { inviteTokenFromLink } from "../../desktop/bridge";

export const INVITE_CODE_PATTERN = /^[A-Za-z0-9]{6}$/;

/** Checked on the address as typed, before trimming; the forms check nothing else. */
export function isEmailLike(text: string): boolean {
  return /.+@.+\..+/.test(text);
}

const SLACK_ERROR_TEXTS: Readonly<Record<string, string>> = {
  invalid_request: "This sign-in link is missing what the Vantle app adds to it. Start again from the app.",
  invalid_state: "This sign-in has expired or was already used. Start again from the Vantle app.",
  access_denied: "Slack sign-in was cancelled. Start again from the Vantle app.",
  slack_failed: "Slack did not confirm who you are. Start again from the Vantle app.",
  workspace_not_installed:
    "Vek is not installed in that Slack workspace, so there is nothing to sign in to. Ask a Slack admin to add Vek, or sign in with email in the app.",
  slack_user_unknown:
    "Vek has not met you in that Slack workspace yet. Send Vek a message in Slack, then sign in again.",
};

export function slackErrorText(error: string): string {
  return Object.prototype.hasOwnProperty.call(SLACK_ERROR_TEXTS, error)
    ? SLACK_ERROR_TEXTS[error]
    : "Slack sign-in did not finish. Try again.";
}

export function signInErrorText(error: unknown): string {
  return error instanceof ApiError ? error.message : "Something went wrong. Try again.";
}

export const NO_VERIFIER_TEXT = "This sign-in started before Vantle last opened. Sign in with Slack again.";
export const BROWSER_FAILED_TEXT = "The browser did not open. Try again.";

/** A pasted invite link counts by its token alone; anything else is the text, trimmed. */
export function inviteValue(text: string): string {
  return inviteTokenFromLink(text) ?? text.trim();
}

/** Six letters or digits are an invite code; any other value is an invite token. */
export function inviteCredential(value: string): { code: string } | { token: string } {
  return INVITE_CODE_PATTERN.test(value) ? { code: value } : { token: value };
}
