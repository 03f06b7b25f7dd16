import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError, ChooseWorkspaceError } from "../../data/api";
import { base64url, beginSlackSignIn, codeChallenge, takeCodeVerifier } from "./pkce";
import { inviteCredential, inviteValue, isEmailLike, signInErrorText, slackErrorText } from "./signInRules";

// RFC 7636, appendix B.
const RFC_VERIFIER = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
const RFC_CHALLENGE = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
const RFC_BYTES = [
  116, 24, 223, 180, 151, 153, 224, 37, 79, 250, 96, 125, 216, 173, 187, 186, 22, 212, 37, 77, 105, 214, 191, 240, 91,
  88, 5, 88, 83, 132, 141, 121,
];

afterEach(() => {
  vi.restoreAllMocks();
  takeCodeVerifier();
});

describe("PKCE", () => {
  it("encodes the published octets as the published verifier and derives its challenge", async () => {
    expect(base64url(new Uint8Array(RFC_BYTES))).toBe(RFC_VERIFIER);
    expect(await codeChallenge(RFC_VERIFIER)).toBe(RFC_CHALLENGE);
  });

  it("builds the start URL from 32 random bytes and keeps the verifier for one take", async () => {
    vi.spyOn(crypto, "getRandomValues").mockImplementation((a) => {
      (a as Uint8Array).set(RFC_BYTES);
      return a;
    });
    const url = await beginSlackSignIn("https://svc.example/");
    expect(url).toBe(`https://svc.example/api/auth/app/slack?code_challenge=${RFC_CHALLENGE}`);
    expect(takeCodeVerifier()).toBe(RFC_VERIFIER);
    expect(takeCodeVerifier()).toBeNull();
  });

  it("makes 43-character verifiers and challenges, and the newest start wins", async () => {
    const first = new URL(await beginSlackSignIn("http://127.0.0.1:8787"));
    const second = new URL(await beginSlackSignIn("http://127.0.0.1:8787"));
    expect(first.pathname).toBe("/api/auth/app/slack");
    expect([...second.searchParams.keys()]).toEqual(["code_challenge"]);
    const verifier = takeCodeVerifier()!;
    expect(verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(second.searchParams.get("code_challenge")).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(await codeChallenge(verifier)).toBe(second.searchParams.get("code_challenge"));
    expect(first.searchParams.get("code_challenge")).not.toBe(second.searchParams.get("code_challenge"));
  });
});

describe("invite values", () => {
  it.each([
    ["AB12cd", { code: "AB12cd" }],
    ["  AB12cd  ", { code: "AB12cd" }],
    ["AB12cd7", { token: "AB12cd7" }],
    ["AB-2cd", { token: "AB-2cd" }],
    ["AB_2cd", { token: "AB_2cd" }],
    ["vantle://invite/Zx9Kq2", { code: "Zx9Kq2" }],
    [" vantle://invite/tok_3f9a-77b1?from=mail ", { token: "tok_3f9a-77b1" }],
    ["vantle://invite/", { token: "vantle://invite/" }],
  ])("%j is sent as %j", (text, body) => {
    expect(inviteCredential(inviteValue(text))).toEqual(body);
  });
});

describe("texts and rules", () => {
  it.each([
    ["  ada@example.com  ", true],
    ["a@b.c", true],
    ["ada@example", false],
    ["ada.example.com", false],
    ["@example.com", false],
  ])("isEmailLike(%j) is %s", (text, ok) => {
    expect(isEmailLike(text)).toBe(ok);
  });

  it.each([
    ["access_denied", "Slack sign-in was cancelled. Start again from the Vantle app."],
    [
      "slack_user_unknown",
      "Vek has not met you in that Slack workspace yet. Send Vek a message in Slack, then sign in again.",
    ],
    ["toString", "Slack sign-in did not finish. Try again."],
    ["", "Slack sign-in did not finish. Try again."],
  ])("slackErrorText(%j)", (code, text) => {
    expect(slackErrorText(code)).toBe(text);
  });

  it.each([
    [
      new ApiError(0, "offline", "Could not reach Vek. Check your connection and try again."),
      "Could not reach Vek. Check your connection and try again.",
    ],
    [new ChooseWorkspaceError([]), "Pick a workspace."],
    [new TypeError("boom"), "Something went wrong. Try again."],
    ["nope", "Something went wrong. Try again."],
  ])("signInErrorText(%s)", (error, text) => {
    expect(signInErrorText(error)).toBe(text);
  });
});
