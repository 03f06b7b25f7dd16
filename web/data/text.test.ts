import { describe, expect, it } from "vitest";
import { ASSISTANT_MENTION, LINE_SOURCE_LENGTH, plainLine, toPlainText } from "./text";

// The reductions as regular expressions, step by step: the rules themselves, and what the client ran
// before it read the text in one pass per step.
const byPatterns = (markdown: string) =>
  markdown
    .replace(/```[\s\S]*?```/g, "[code]")
    .replace(/`([^`]+)`/g, "$1")
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/[*_~]{1,2}([^*_~]+)[*_~]{1,2}/g, "$1")
    .replace(/^#+\s*/gm, "")
    .replace(/\|/g, " ")
    .replace(/\s+/g, " ")
    .trim();

// A small generator with a fixed seed, so a failure names the same text every run.
function randomTexts(count: number, seed: number): string[] {
  const alphabet = [
    "`",
    "[",
    "]",
    "(",
    ")",
    "!",
    "*",
    "_",
    "~",
    "#",
    "|",
    " ",
    "\n",
    "\r",
    "\t",
    "\u00a0",
    "\u2028",
    "a",
    "b",
    "😀",
  ];
  let state = seed;
  const next = () => (state = (Math.imul(state, 1103515245) + 12345) >>> 0) / 2 ** 32;
  return Array.from({ length: count }, () =>
    Array.from({ length: Math.floor(next() * 40) }, () => alphabet[Math.floor(next() * alphabet.length)]).join(""),
  );
}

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

  it("reduces any text exactly as the patterns do", () => {
    for (const text of randomTexts(30_000, 7)) expect(toPlainText(text), JSON.stringify(text)).toBe(byPatterns(text));
  });

  // Worst cases of a megabyte: the link pattern searches from every "[" to the end of the text again, which
  // takes minutes here, and the test's 60-second limit fails it; read once, each takes milliseconds.
  const MB = 1_000_000;
  it.each([
    ["unclosed brackets", "[".repeat(MB), "[".repeat(MB)],
    ["images without a target's end", "![a](".repeat(MB / 5), "![a](".repeat(MB / 5)],
    ["brackets closed once at the end", `${"[".repeat(MB)}](x)`, "[".repeat(MB - 1)],
    ["brackets before a link", `${"[ ".repeat(MB / 2)}[a](b)`, `${"[ ".repeat(MB / 2 - 1)}[a`],
    ["heading marks on every line", `${"#\n".repeat(MB / 2)}end`, "end"],
  ])("reads %s once", (_label, text, plain) => {
    const reduced = toPlainText(text);
    expect(reduced === plain, `${reduced.length} characters, not the ${plain.length} expected`).toBe(true);
  });
});

describe("plainLine", () => {
  const note = [
    "## Release notes, [#12](https://x.example/12)\n\n| area | change |\n|---|---|\n| *sync* | `faster` |\n",
    "```sh\nnpm ci\n```\n- a **list** item with a [link](https://x.example) and ~~old~~ text\n\n",
  ]
    .join("")
    .repeat(1000);

  it("gives a long ordinary message the line of its whole text, reading only its start", () => {
    expect(note.length).toBeGreaterThan(2 * LINE_SOURCE_LENGTH);
    expect(plainLine(note, 180)).toBe(toPlainText(note).slice(0, 180));
    expect(plainLine("short *one*", 180)).toBe("short one");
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
