import { describe, expect, it } from "vitest";
import { ASSISTANT_MENTION, toPlainText } from "./text";

describe("toPlainText", () => {
  it.each([
    ["Before\n```js\nconst a = 1;\n\nb()\n```\nafter", "Before [code] after"],
    ["Run `npm test` now", "Run npm test now"],
    ["**Bold** words, a [link](https://x.example/a) and ![pic](p.png)", "Bold words, a link and pic"],
    ["| a | b |\n|---|---|\n| 1 | 2 |", "a b --- --- 1 2"],
    ["## Heading\nbody", "Heading body"],
    ["###   Spaced", "Spaced"],
    ["2 * 3 = 6", "2 * 3 = 6"],
    ["_one_ and ~~two~~", "one and two"],
    ["  lots \n\n of\tspace  ", "lots of space"],
  ])("%j becomes %j", (md, plain) => {
    expect(toPlainText(md)).toBe(plain);
  });
});

describe("ASSISTANT_MENTION", () => {
  it.each([
    ["@vek help", true],
    ["hey @Vek, please", true],
    ["(@VEK) look", true],
    ["line\n@vek", true],
    ["mail@vek.example", false],
    ["x1@vek", false],
    ["@vekkie", false],
    ["@vek_bot", false],
    ["@ve k", false],
  ])("%j -> %s", (text, hit) => {
    expect(ASSISTANT_MENTION.test(text)).toBe(hit);
  });
});
