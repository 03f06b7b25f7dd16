import { describe, expect, it } from "vitest";
import { ApiError } from "../../data/api";
import {
  canSendInvites,
  inviteCandidates,
  inviteErrorText,
  inviteMessage,
  inviteOutcomes,
  isInviteAddress,
  parseInviteAddresses,
} from "./inviteRules";

describe("parseInviteAddresses", () => {
  it.each([
    ["ada@example.com", ["ada@example.com"]],
    [
      "Ada@Example.COM, ben@example.com;\n chloe@example.com",
      ["ada@example.com", "ben@example.com", "chloe@example.com"],
    ],
    ["Ada Park <ada@example.com>; Ben Ortiz <BEN@example.com>", ["ada@example.com", "ben@example.com"]],
    ["ada@example.com ben@example.com\tchloe@example.com", ["ada@example.com", "ben@example.com", "chloe@example.com"]],
    ["a@x.io,,;;\n\nb@x.io", ["a@x.io", "b@x.io"]],
    ["Ada <ada@x.io> <other@x.io>", ["ada@x.io"]],
    [" , ; ", []],
    ["same@x.io, same@x.io", ["same@x.io", "same@x.io"]],
  ])("%j gives %j", (text, addresses) => {
    expect(parseInviteAddresses(text)).toEqual(addresses);
  });
});

describe("isInviteAddress", () => {
  it.each([
    ["ada@example.com", true],
    ["a.b+c@sub.example.co", true],
    ["ada@example.c", false],
    ["ada@example", false],
    ["@example.com", false],
    ["ada@@example.com", false],
    ["ada@exa<mple.com", false],
    ["ada@exa;mple.com", false],
    ["ada example@x.com", false],
  ])("%s: %s", (address, valid) => {
    expect(isInviteAddress(address)).toBe(valid);
  });
});

describe("what a send may carry", () => {
  const many = (n: number) => Array.from({ length: n }, (_, i) => `p${i}@example.com`);

  it("adds the parsed input to the chips, without dropping repeats", () => {
    expect(inviteCandidates(["a@x.io"], " a@x.io, b@x.io ")).toEqual(["a@x.io", "a@x.io", "b@x.io"]);
    expect(inviteCandidates(["a@x.io"], "   ")).toEqual(["a@x.io"]);
  });

  it.each([
    [
      [],
      false,
      "They get an email with a code and a link to download Vantle. We keep no copy of the address, not even part of it.",
    ],
    [
      many(1),
      true,
      "They get an email with a code and a link to download Vantle. We keep no copy of the address, not even part of it.",
    ],
    [
      many(20),
      true,
      "They get an email with a code and a link to download Vantle. We keep no copy of the address, not even part of it.",
    ],
    [many(21), false, "Up to 20 addresses at a time. Send these, then the rest."],
    [["a@x.io", "nope", "also-bad"], false, "nope does not look like an email address."],
    [[...many(21), "nope"], false, "nope does not look like an email address."],
  ])("%j: allowed %s, message %j", (candidates, allowed, text) => {
    expect(canSendInvites(candidates)).toBe(allowed);
    expect(inviteMessage(candidates, null).text).toBe(text);
  });

  it("shows a failed send after the address problems and before the help", () => {
    const failed = { error: new Error("boom"), sent: ["a@x.io"] };
    expect(inviteMessage(["a@x.io"], failed)).toEqual({
      text: "Those invites did not send. Try again.",
      isError: true,
    });
    expect(inviteMessage(["bad"], failed).text).toBe("bad does not look like an email address.");
  });
});

describe("inviteOutcomes", () => {
  it("matches results by position and reports an unanswered repeat", () => {
    const sent = ["a@x.io", "b@x.io", "a@x.io"];
    const results = [
      { index: 1, status: "not_sent", error: "smtp" },
      { index: 0, status: "sent", error: null },
    ];
    expect(inviteOutcomes(sent, results)).toEqual([
      { address: "a@x.io", status: "sent", error: null },
      { address: "b@x.io", status: "not_sent", error: "smtp" },
      { address: "a@x.io", status: "duplicate" },
    ]);
  });
});

describe("inviteErrorText", () => {
  const sent = ["a@x.io", "b@x.io", "c@x.io"];
  const invalid = (indexes: unknown) =>
    new ApiError(422, "invalid_email", "Something in that did not look right.", {
      error: "invalid_email",
      invalid_indexes: indexes,
    });

  it.each([
    ["not an ApiError", new TypeError("x"), "Those invites did not send. Try again."],
    ["one invalid address", invalid([1]), "b@x.io does not look like an email address."],
    ["two invalid addresses", invalid([0, 2]), "These do not look like email addresses: a@x.io, c@x.io."],
    ["positions outside the list are dropped", invalid([2, 7, -1]), "c@x.io does not look like an email address."],
    ["only positions outside the list", invalid([5, 9]), "Something in that did not look right."],
    ["no positions", invalid([]), "Something in that did not look right."],
    [
      "the invite limit",
      new ApiError(429, "invite_limit_reached", "other text"),
      "Your workspace has sent all the invites it can for now: 50 a day, and up to 100 waiting at once. Revoke invites nobody used, or try again tomorrow.",
    ],
    [
      "another service error",
      new ApiError(403, "admin_only", "Only workspace admins can do that."),
      "Only workspace admins can do that.",
    ],
  ])("%s", (_label, error, text) => {
    expect(inviteErrorText(error, sent)).toBe(text);
  });
});
