import { describe, expect, it } from "vitest";
import { piecesFrom, piecesOf } from "./PlainText";

// A line without blanks or line breaks once had its pieces cut by searching to the end of the text for the
// next line break, and back to its start for a blank, once per piece: a second for a megabyte, minutes for
// 16, which the test's 60-second limit fails. Each search now stays within the piece it cuts.
describe("plain text pieces of one long line", () => {
  const MB = 1_000_000;
  it.each([
    ["a megabyte without blanks", "a".repeat(MB)],
    ["16 megabytes without blanks", "a".repeat(16 * MB)],
    ["16 megabytes whose one blank comes first", ` ${"a".repeat(16 * MB)}\nend`],
  ])("%s is cut into pieces of 500 characters that hold all of it", (_label, text) => {
    const pieces = piecesOf(text);
    expect(pieces.every((piece) => piece.length <= 500)).toBe(true);
    expect(pieces.length).toBeLessThanOrEqual(Math.ceil(text.length / 500) + 1);
    expect(pieces.join("") === text.replace("\n", ""), "the pieces hold the text").toBe(true);
  });
});

// A long text is cut only as far as it is shown: cut on from where the last cut ended, a few pieces at a
// time, it comes out as the same pieces as cut at once.
describe("plain text cut a few pieces at a time", () => {
  it.each([
    ["lines", "Lorem ipsum dolor sit amet.\n".repeat(5000)],
    ["one line without blanks", "ab".repeat(20_000)],
    ["paragraphs of long lines", `${"word ".repeat(300)}\n\n`.repeat(40)],
    ["a pair of surrogates at a cut", `${"a".repeat(499)}😀${"b".repeat(2000)}`],
    ["a line break last", "x\n".repeat(300)],
  ])("%s", (_label, text) => {
    const whole = piecesOf(text);
    const inSteps: string[] = [];
    let end = 0;
    while (end < text.length) {
      const step = piecesFrom(text, end, 3);
      expect(step.pieces.length).toBeLessThanOrEqual(3);
      expect(step.end).toBeGreaterThan(end);
      inSteps.push(...step.pieces);
      end = step.end;
    }
    expect(inSteps).toEqual(whole);
  });
});
