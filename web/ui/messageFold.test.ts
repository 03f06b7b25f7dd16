import { describe, expect, it } from "vitest";
import { FOLD_CHARS, FOLD_LINES, FOLD_MARKS, foldedStart } from "./messageFold";

const prose = (chars: number) => "Lorem ipsum dolor sit amet. ".repeat(Math.ceil(chars / 28)).slice(0, chars);
const lines = (count: number, line: (i: number) => string) =>
  Array.from({ length: count }, (_, i) => line(i)).join("\n");

describe("the start a long text folds to", () => {
  it.each<
    [
      string,
      string,
      {
        whole?: boolean;
        lines?: number;
        linesBelow?: number;
        atLineEnd?: boolean;
        atMostChars?: number;
        atLeastChars?: number;
      },
    ]
  >([
    ["a short message", "See you at ten.", { whole: true }],
    ["as many lines as the fold takes", lines(FOLD_LINES, (i) => `line ${i}`), { whole: true }],
    ["one line more", lines(FOLD_LINES + 1, (i) => `line ${i}`), { lines: FOLD_LINES }],
    // A run of blank lines draws as one break; single ones between paragraphs still count.
    ["two words forty blank lines apart", `Notes${"\n".repeat(41)}End.`, { whole: true }],
    [
      "paragraphs a blank line apart",
      lines(FOLD_LINES + 4, (i) => (i % 2 ? "" : `paragraph ${i}`)),
      { lines: FOLD_LINES },
    ],
    ["a table of 250 rows", `| a | b |\n|---|---|\n${lines(250, (i) => `| ${i} | x |`)}`, { lines: FOLD_LINES }],
    ...["\r", "\r\n"].map((end): [string, string, { lines: number }] => [
      `a table of 250 rows, ${end === "\r" ? "CR" : "CRLF"} line ends`,
      `| a | b |${end}|---|---|${end}${lines(250, (i) => `| ${i} | *x* | [y](https://example.org/${i}) |`).replace(/\n/g, end)}`,
      { lines: FOLD_LINES },
    ]),
    ["prose as long as the reach", prose(FOLD_CHARS), { whole: true }],
    ["longer prose", prose(3 * FOLD_CHARS), { atMostChars: FOLD_CHARS, atLeastChars: FOLD_CHARS / 2 }],
    // Dense marks fold sooner, so that the start does not hold a thousand elements.
    ["a paragraph of emphases", "_a_ ".repeat(2000), { atMostChars: 2 * FOLD_MARKS, atLeastChars: FOLD_MARKS }],
    ["a paragraph of code spans", "`x` ".repeat(700), { atMostChars: 2 * FOLD_MARKS, atLeastChars: FOLD_MARKS }],
    ["lists nested on each line", lines(100, () => `${"1. ".repeat(16)}x`), { linesBelow: FOLD_LINES / 2 + 2 }],
    [
      "quotes and lists nested on each line",
      lines(100, () => `${"- > ".repeat(8)}x`),
      { linesBelow: FOLD_LINES / 2 + 2 },
    ],
    [
      "a quoted thread",
      lines(100, (i) => `> On Monday, Ada wrote: the numbers look *good* (${i})`),
      { lines: FOLD_LINES },
    ],
    [
      "a wide table of links, ending with a whole row",
      `${"| region ".repeat(12)}|\n${"|---".repeat(12)}|\n${lines(40, (i) => `${"| [run](https://example.org/r) `ok` ".repeat(12)}| ${i}`)}`,
      { atLineEnd: true, linesBelow: FOLD_LINES },
    ],
    // Ordinary marks, links and a mention in each sentence, leave the reach as it is.
    [
      "prose with links and mentions",
      "See [the notes](https://example.org/n) with @ada, it is **done**. ".repeat(60),
      { atMostChars: FOLD_CHARS, atLeastChars: FOLD_CHARS / 2 },
    ],
  ])("%s", (_, text, expected) => {
    const start = foldedStart(text);
    if (expected.whole) return expect(start).toBeNull();
    expect(start).not.toBeNull();
    expect(text.startsWith(start!)).toBe(true);
    expect(start!.length).toBeLessThan(text.length);
    if (expected.lines) expect(start!.split(/\r\n?|\n/)).toHaveLength(expected.lines);
    if (expected.linesBelow) expect(start!.split("\n").length).toBeLessThan(expected.linesBelow);
    if (expected.atLineEnd) expect(text[start!.length]).toBe("\n");
    if (expected.atMostChars) expect(start!.length).toBeLessThanOrEqual(expected.atMostChars);
    if (expected.atLeastChars) expect(start!.length).toBeGreaterThanOrEqual(expected.atLeastChars);
  });

  it("never cuts a pair of surrogates", () => {
    const start = foldedStart("😀".repeat(FOLD_CHARS))!;
    expect(start.length % 2).toBe(0);
  });
});
