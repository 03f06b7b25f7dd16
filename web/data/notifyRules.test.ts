import { describe, expect, it } from "vitest";
import { mentionsName, messageNotification, shouldNotify } from "./notifyRules";
import { cutText } from "./text";
import { ADA, conversation, message } from "./testFixtures";

describe("mentionsName", () => {
  it.each([
    ["@Ada can you look?", "Ada Park", true],
    ["thanks @ada", "Ada Park", true],
    ["ping @Ada Park about it", "Ada Park", true],
    ["(see) @ADA.", "Ada Park", true],
    ["line one\n@Ada, line two", "Ada Park", true],
    ["mail@Ada please", "Ada Park", false],
    ["@Adam was here", "Ada Park", false],
    ["@Ada_x", "Ada Park", false],
    ["@ Ada", "Ada Park", false],
    ["@José can you check?", "José Núñez", true],
    ["hola @josé", "José Núñez", true],
    ["@Joséphine", "José Núñez", false],
    ["@Zoë!", "Zoë", true],
    ["@Zoë", "Zoë", true],
    ["@O'Brien- thanks", "O'Brien-", true],
    ["@O'Brien-", "O'Brien-", true],
    ["@a.b+c(1) hi", "a.b+c(1)", true],
    ["@aXb+c(1) hi", "a.b+c(1)", false],
    ["@ alone", "", false],
    ["@anyone", "", false],
    ["@anyone", "   ", false],
    ["@Ada", "  Ada  ", true],
  ])("%j with the name %j: %s", (body, name, hit) => {
    expect(mentionsName(body, name)).toBe(hit);
  });
});

describe("shouldNotify", () => {
  const channel = conversation(102, { name: "general" });
  const dm = conversation(101, { kind: "vek_dm", name: "Vek" });
  const vek = { author: null };
  it.each([
    ["a person mentioning the user", message(1, { body: "@Ada look" }), channel, null, true],
    ["a person without a mention", message(1, { body: "look" }), channel, null, false],
    [
      "the user's own message mentioning them",
      message(1, { body: "@Ada", author: { id: 11, display_name: "Ada" } }),
      channel,
      null,
      false,
    ],
    [
      "the user's own message with the id as text",
      message(1, { body: "@Ada", author: { id: "11", display_name: "Ada" } }),
      channel,
      null,
      false,
    ],
    ["a conversation not in the list", message(1, { body: "@Ada" }), undefined, null, false],
    ["Vek's answer in the DM", message(1, { ...vek, kind: "answer" }), dm, null, true],
    ["Vek's private answer in the DM", message(1, { ...vek, kind: "private_answer" }), dm, null, true],
    ["Vek's working card in the DM", message(1, { ...vek, kind: "working" }), dm, null, false],
    ["Vek's answer in a channel", message(1, { ...vek, kind: "answer" }), channel, null, false],
    [
      "Vek's answer in a thread the user started",
      message(1, { ...vek, kind: "answer", thread_root_id: 9 }),
      channel,
      11,
      true,
    ],
    [
      "Vek's working card in a thread the user started",
      message(1, { ...vek, kind: "working", thread_root_id: 9 }),
      channel,
      11,
      false,
    ],
    [
      "Vek's answer in someone else's thread",
      message(1, { ...vek, kind: "answer", thread_root_id: 9 }),
      channel,
      12,
      false,
    ],
  ])("%s: %s", (_label, m, c, rootAuthor, expected) => {
    expect(shouldNotify(m, c, ADA, rootAuthor)).toBe(expected);
  });
});

describe("messageNotification", () => {
  const channel = conversation(102, { name: "general" });
  it.each([
    ["a person", message(1, { body: "**Hi** @Ada" }), channel, "Ben Ortiz in #general", "Hi @Ada"],
    [
      "Vek in the DM",
      message(1, { author: null, body: "Done" }),
      conversation(101, { kind: "vek_dm", name: "Vek" }),
      "Vek",
      "Done",
    ],
    ["Vek in a channel", message(1, { author: null, body: "Done" }), channel, "Vek in #general", "Done"],
  ])("%s", (_label, m, c, title, body) => {
    expect(messageNotification(m, c)).toEqual({ title, body });
  });

  it("cuts the body to 180 characters without splitting a character", () => {
    const long = "😀".repeat(200);
    const { body } = messageNotification(message(1, { body: long }), channel);
    expect(Array.from(body)).toHaveLength(180);
    expect(cutText("short", 180)).toBe("short");
  });

  // The worst case of the link step, which once searched to the end again from every "[": minutes for a
  // megabyte, past the test's 60-second limit.
  it("announces a mention of a megabyte with its first 180 characters", () => {
    const m = message(1, { body: `@Ada ${"[".repeat(1_000_000)}` });
    expect(shouldNotify(m, channel, ADA, null)).toBe(true);
    expect(messageNotification(m, channel)).toEqual({
      title: "Ben Ortiz in #general",
      body: `@Ada ${"[".repeat(175)}`,
    });
  });
});
