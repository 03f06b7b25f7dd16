import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
// @ts-expect-error -- the stand-in is plain JavaScript: its seeded workspace holds the demo conversation.
import { seedDemo } from "../../localservice/lib/demo-data.mjs";
// @ts-expect-error -- as above.
import { createWorld } from "../../localservice/lib/world.mjs";
import { Markdown } from "./Markdown";
import { fitsMarkdown } from "./markdownLimits";
import { stressCases } from "./markdownStress";

afterEach(cleanup);

const block = (text: string) => render(<Markdown text={text} />).container.querySelector(".md")!;

// Each of these took more than twice the bound to render in Chromium without it, on this machine busy
// with other work (at the first size at which it did, out of 1, 2, 4, 8 and 16 thousand characters).
const OVER_THE_BOUND: [size: number, shapes: string[]][] = [
  [1_000, ["tables / wide header, short rows"]],
  [
    4_000,
    [
      "bullet lists / sixteen markers a line",
      "bullet lists / two markers a line",
      "emphasis _ / nested",
      "links / nested images",
      "mixtures / nested mix",
      "strikethrough ~ / nested",
      "strong emphasis *** / nested",
    ],
  ],
  [
    8_000,
    [
      "bullet lists / loose items",
      "bullet lists / markers alone",
      "emphasis * / closers",
      "emphasis * / nested",
      "emphasis * / pairs on lines",
      "emphasis * / runs in words",
      "emphasis _ / closers",
      "emphasis _ / pairs",
      "emphasis _ / pairs on lines",
      "footnotes / notes in notes",
      "footnotes / one note referenced often",
      "links / close brackets",
      "links / nested brackets",
      "links / one reference used often",
      "mixtures / containers and marks a line",
      "ordered lists / two markers a line",
      "quotes / quote and list a line",
      "quotes / separate quotes",
      "strikethrough ~ / runs in words",
      "strikethrough ~~ / nested",
      "strong ** / nested",
      "strong __ / nested",
      "strong emphasis *** / runs in words",
      "tables / delimiter rows",
      "tables / square",
    ],
  ],
  [
    16_000,
    [
      "autolinks / email on lines",
      "bullet lists / items",
      "bullet lists / task items",
      "emphasis * / nested 8 deep, repeated",
      "emphasis * / pairs",
      "escapes and entities / hard breaks",
      "footnotes / chained notes",
      "footnotes / references",
      "headings / marks in headings",
      "links / bracket pairs",
      "links / images in links",
      "mixtures / close everything",
      "mixtures / open everything",
      "mixtures / random",
      "ordered lists / items",
      "ordered lists / loose items",
      "ordered lists / markers alone",
      "ordered lists / sixteen markers a line",
      "quotes / lazy lines",
      "strikethrough ~ / closers",
      "strikethrough ~ / nested 8 deep, repeated",
      "strikethrough ~ / pairs",
      "strikethrough ~ / pairs on lines",
      "strikethrough ~~ / closers",
      "strikethrough ~~ / pairs",
      "strikethrough ~~ / runs in words",
      "strong ** / closers",
      "strong ** / pairs",
      "strong ** / pairs on lines",
      "strong ** / runs in words",
      "strong __ / closers",
      "strong emphasis *** / closers",
      "strong emphasis *** / pairs",
      "strong emphasis *** / pairs on lines",
      "tables / cells full of marks",
      "tables / columns",
      "tables / many small tables",
      "tables / rows",
      "tables / tables in lists",
    ],
  ],
];

const casesOf = (size: number) => new Map(stressCases(size).map((c) => [`${c.construct} / ${c.shape}`, c.text]));

describe("messages that may cost more than the bound", () => {
  const over = OVER_THE_BOUND.flatMap(([size, shapes]) => {
    const cases = casesOf(size);
    return shapes.map((shape) => [shape, size, cases.get(shape)] as const);
  });

  it.each(over)("%s at %d characters is shown as plain text", (_shape, _size, text) => {
    expect(text).toBeDefined();
    expect(fitsMarkdown(text!)).toBe(false);
  });

  it.each([100_000, 200_000])("every generated case of %d characters is shown as plain text", (size) => {
    const parsed = stressCases(size).filter((c) => fitsMarkdown(c.text));
    expect(parsed.map((c) => `${c.construct} / ${c.shape}`)).toEqual([]);
  });

  // The messages that froze or blanked the window.
  it.each([
    ["two list markers on each of 800 lines", "- - x\n".repeat(800)],
    ["the same, its lines ended by carriage returns", "- - x\r".repeat(800)],
    ["the same, its lines ended by both", "- - x\r\n".repeat(800)],
    ["quote and list markers on 5,000 lines", "- > - > - > - > - x\n".repeat(5000)],
    ["1,000 nested underscores", `${"_a ".repeat(1000)}x${" a_".repeat(1000)}`],
    ["single-asterisk emphasis over 200,000 characters", "*a* ".repeat(50_000)],
    ["28,570 links", "[a](b) ".repeat(28_570)],
    ["2,000 nested strikethroughs", `${"~~a ".repeat(2000)}x${" a~~".repeat(2000)}`],
  ])("%s is shown as plain text, all of it", (_what, text) => {
    const md = block(text);
    expect(md.querySelector("p.md-plain")).not.toBeNull();
    expect(md.querySelector("ul, blockquote, em, strong, del, a")).toBeNull();
    expect(md.textContent!.replace(/\n/g, "")).toBe(text.replace(/\n/g, ""));
  });
});

const para = (i: number) =>
  `Thanks for the update on the **launch plan**. I went through the [numbers](https://example.org/report/${i}) ` +
  `again and the *Friday* cohort still looks strong; \`signups\` grew 18% week on week and @ben confirmed it.`;
const row = (i: number) =>
  `| ${["Mon", "Tue", "Wed", "Thu", "Fri"][i % 5]} ${i} | ${100 + i} | ${(i * 1.7).toFixed(1)}% | ok |`;
const lines = (count: number, line: (i: number) => string) =>
  Array.from({ length: count }, (_, i) => line(i)).join("\n");

const ORDINARY: [string, string][] = [
  [
    "a status update",
    `Morning all.\n\n${para(1)}\n\nNext:\n\n${lines(8, (i) => `- step ${i}: the **icons** for [page ${i}](/p/${i})`)}`,
  ],
  [
    "a report with a table, a list and code",
    `## Weekly numbers\n\n${para(2)}\n\n| day | signups | change | note |\n|---|--:|--:|---|\n${lines(30, row)}\n\n` +
      `1. Ship the icons\n2. Book the session\n3. Ask @Chloe about the licence\n\n` +
      `\`\`\`ts\n${lines(30, (i) => `const total${i} = rows.reduce((a, r) => a + r.signups * ${i}, 0); // *x*`)}\n\`\`\``,
  ],
  [
    "a list of 60 items",
    lines(60, (i) => `- item ${i + 1}: check the *signup* flow on [device ${i}](https://example.org/d/${i})`),
  ],
  ["a nested list", lines(30, (i) => `${"  ".repeat(i % 3)}- point ${i} with **bold** and _italics_`)],
  ["a table of 60 rows", `| day | signups | change | note |\n|---|--:|--:|---|\n${lines(60, row)}`],
  ["six paragraphs", lines(6, para).replace(/\n/g, "\n\n")],
  ["a quoted thread", lines(40, (i) => `> ${i % 5 ? "" : "> "}On Monday, Ada wrote: the numbers look *good* (${i})`)],
  [
    "a code block of 150 lines",
    `The script:\n\`\`\`js\n${lines(150, (i) => `  if (rows[${i}].total > limit) out.push(\`*\${rows[${i}].name}*\`); // [${i}]`)}\n\`\`\``,
  ],
  [
    "links and handles",
    lines(
      15,
      (i) => `@ada see https://example.org/a/long/path/to/the/report-${i}?ref=weekly and <https://example.org/${i}>`,
    ),
  ],
  ["footnotes", "The plan[^1] and the budget[^2] are ready.\n\n[^1]: See the page.\n[^2]: Approved on Monday."],
];

describe("ordinary messages", () => {
  it.each(ORDINARY)("%s is rendered as Markdown", (_what, text) => {
    expect(fitsMarkdown(text)).toBe(true);
    const md = block(text);
    expect(md.querySelector("p.md-plain")).toBeNull();
    expect(md.querySelector("strong, em, a, table, pre, li, blockquote, sup")).not.toBeNull();
  });

  it("every message of the demo workspace is rendered as Markdown", () => {
    const world = createWorld();
    seedDemo(world);
    const bodies = [...world.messages.values()].map((m: { body: string }) => m.body);
    expect(bodies.length).toBeGreaterThan(100);
    expect(bodies.filter((body) => !fitsMarkdown(body))).toEqual([]);
  });
});

describe("nesting", () => {
  const depth = (root: Element, selector: string) => {
    let deepest = 0;
    for (const el of root.querySelectorAll(selector)) {
      let n = 0;
      for (let e: Element | null = el; e && e !== root; e = e.parentElement) if (e.matches(selector)) n++;
      deepest = Math.max(deepest, n);
    }
    return deepest;
  };

  it.each([
    ["strikethrough", "~~a ", " a~~", "del"],
    ["emphasis", "_a ", " a_", "em"],
    ["links in strong", "**[a ", "](/x) a**", "strong, a"],
  ])("renders %s at most 16 deep, the deeper marks as their text", (_what, open, close, selector) => {
    const text = `${open.repeat(40)}core${close.repeat(40)}`;
    const md = block(text);
    expect(md.querySelector("p.md-plain")).toBeNull();
    expect(depth(md, selector)).toBeGreaterThan(0);
    expect(depth(md, selector)).toBeLessThanOrEqual(16);
    expect(md.textContent).toContain("core");
  });
});

describe("long words", () => {
  it("draws words of more than 64 characters without kerning, in text, links, handles and image texts", () => {
    const long = "a/b".repeat(700);
    const handle = `@ab${"-c".repeat(40)}`;
    const text = `see ${long} and [${long}](https://example.org/${long}), ${handle} and ![${long}](/i.png); short words stay`;
    expect(fitsMarkdown(text)).toBe(true);
    const md = block(text);
    const spans = [...md.querySelectorAll(".md-long-word:not(.md-img-alt)")];
    expect(spans.map((s) => [s.parentElement!.className || s.parentElement!.tagName, s.textContent!.length])).toEqual([
      ["P", long.length],
      ["A", long.length],
      ["mention", handle.length],
    ]);
    expect(md.querySelector(".md-img-alt.md-long-word")?.textContent).toBe(`[image: ${long}]`);
    expect(md.querySelector("p")!.lastChild!.textContent).toBe("; short words stay");
  });
});

describe("plain text", () => {
  it.each([
    ["many lines", "Lorem ipsum dolor sit amet.\n".repeat(3000)],
    ["one long line", "ab ".repeat(500) + "a".repeat(30_000)],
    ["blank lines", "a\n\n".repeat(3000)],
    ["characters of two code units", "😀".repeat(10_000)],
  ])("%s show in small pieces that hold all of the text", (_what, text) => {
    const pieces = [...block(text).querySelectorAll("p.md-plain")].map((p) => p.textContent!);
    expect(pieces.length).toBeGreaterThan(10);
    for (const piece of pieces) {
      expect(piece.length).toBeLessThanOrEqual(500);
      expect(piece.split("\n").length).toBeLessThanOrEqual(100);
      expect(piece.charCodeAt(piece.length - 1)).not.toBe(0xd83d);
    }
    expect(pieces.join("").replace(/\n/g, "")).toBe(text.replace(/\n/g, ""));
  });
});
