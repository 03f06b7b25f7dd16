import { describe, expect, it } from "vitest";
import { initials, nameHue } from "./people";

describe("initials", () => {
  it.each([
    ["  ada  ", "A"],
    ["Ada Lovelace", "AL"],
    ["mary ann evans", "ME"],
    ["Grace\t\nHopper", "GH"],
    ["", ""],
    ["   ", ""],
    ["élodie durand", "ÉD"],
  ])("%j -> %j", (name, text) => {
    expect(initials(name)).toBe(text);
  });
});

describe("nameHue", () => {
  it.each<[string | number, number]>([
    ["a", 32],
    ["abc", 150],
    ["", 18],
    [7, 90], // "7" is 55, 55 mod 8 = 7
    ["ws_9f8e7d6c5b4a", 32],
    // Wraps past 32 bits to a negative hash; the hue comes from its absolute value.
    ["f47ac10b-58cc-4372-a567-0e02b2c3d479", 340],
  ])("%j -> %d", (id, hue) => {
    expect(nameHue(id)).toBe(hue);
  });

  it("counts a character outside the basic plane by its first unit only", () => {
    // "😀" is \uD83D\uDE00; only 0xD83D = 55357 counts: 55357 mod 8 = 5.
    expect(nameHue("😀")).toBe(340);
  });
});
