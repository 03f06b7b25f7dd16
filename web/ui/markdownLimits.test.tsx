import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
// @ts-expect-error -- the stand-in is plain JavaScript: its seeded workspace holds the demo conversation.
import { seedDemo } from "../../localservice/lib/demo-data.mjs";
// @ts-expect-error -- as above.
import { createWorld } from "../../localservice/lib/world.mjs";
import { Markdown } from "./Markdown";
import { ordinaryCorpus, stressCases } from "../../e2e/browser/fixtures/markdownStress";
import { BLOCK_WEIGHT, slicesAfter, STEP_WEIGHT, weightOf, type DrawNode } from "./markdownPlan";
import { MARKDOWN_CHAR_LIMIT } from "./markdownParser";
import { parseMarkdown, TREE_WEIGHT } from "./markdownTree";
import { MessageFoldContext } from "./messageFold";
import { PlainText } from "./PlainText";

afterEach(cleanup);

const block = (text: string) => render(<Markdown text={text} />).container.querySelector(".md")!;

/** Whether the text is on the page whole: no part of it waits to be drawn. */
const whole = (md: Element) => expect(md).not.toHaveAttribute("aria-busy");

describe("what is drawn, and in what pieces", () => {
  // Parsing is not bounded (the page's workers take as long as a text takes); drawing is, by the tree's
  // weight. At 1,000 characters: the worst cases of larger sizes take minutes to parse here.
  it.each([1_000])("every generated case of %d characters is drawn in light steps", (size) => {
    const weight = (blocks: readonly DrawNode[]) => blocks.reduce((sum, block) => sum + weightOf(block), 0);
    for (const { construct, shape, text } of stressCases(size)) {
      const parsed = parseMarkdown(text, "block");
      const what = `${construct} / ${shape}`;
      if (parsed.kind === "plain") throw new Error(`${what} shows as plain text`);
      // Each step's weight is what it adds (the page draws at once as many as its budget takes); a slice
      // holds light blocks or one heavy block, and its last step draws what the parser made.
      for (let i = 1; i <= parsed.steps.length; i++) {
        const before = slicesAfter(parsed.steps, i - 1)[parsed.steps[i - 1].slice]?.blocks ?? [];
        const after = parsed.steps[i - 1].blocks;
        expect(parsed.stepWeights[i - 1], what).toBe(weight(after) - weight(before));
        expect(after.length === 1 || weight(after) <= STEP_WEIGHT, what).toBe(true);
      }
      const slices = slicesAfter(parsed.steps, parsed.steps.length);
      expect(weight(slices.flatMap((slice) => slice.blocks)), what).toBe(parsed.weight);
      expect(parsed.weight, what).toBeLessThanOrEqual(TREE_WEIGHT);
    }
  });

  // Tables grow by rows, code by lines and lists by items: however long, each step adds little.
  const columns12 = (i: number) =>
    `| ${i} | [PR ${i}](https://git.example.org/pull/${i}) | \`fix-${i}\` | ${["a", "b", "c", "d", "e", "f", "g", "h", "i"].map((c) => `${c}${i}`).join(" | ")} |`;
  it.each([
    [
      "a table of 12 columns with links and code, 150 rows",
      `| ${"h | ".repeat(12)}\n|${"--|".repeat(12)}\n${Array.from({ length: 150 }, (_, i) => columns12(i)).join("\n")}`,
      "tr",
      151,
    ],
    [
      "a table of 4 columns, 5,000 rows",
      `| n | v | w | x |\n|--|--|--|--|\n${"| 1 | x | y | z |\n".repeat(5000)}`,
      "tr",
      5001,
    ],
    [
      "a log of 1,500 lines in a fence",
      `\`\`\`\n${Array.from({ length: 1500 }, (_, i) => `12:00:${i} INFO worker ${i} done`).join("\n")}\n\`\`\``,
      "pre",
      1,
    ],
    ["a code block with line ends of CR LF", `\`\`\`js\r\n${"let x = 1;\r\n".repeat(900)}\`\`\``, "pre", 1],
    ["a list of 5,000 items", "- item\n".repeat(5000), "li", 5000],
    ["10,000 short paragraphs", "a\n\n".repeat(10_000), "p", 10_000],
  ])("%s is drawn as Markdown, in steps that each add little", (_what, text, tag, count) => {
    const parsed = parseMarkdown(text, "block");
    if (parsed.kind !== "tree") throw new Error("it shows as plain text");
    expect(parsed.steps.length).toBeGreaterThan(1);
    expect(Math.max(...parsed.stepWeights)).toBeLessThanOrEqual(2 * STEP_WEIGHT);
    const drawn = (node: DrawNode): number =>
      (node.tagName === tag ? 1 : 0) + (node.children ?? []).reduce((sum, child) => sum + drawn(child), 0);
    const slices = slicesAfter(parsed.steps, parsed.steps.length);
    expect(slices.flatMap((slice) => slice.blocks).reduce((sum, block) => sum + drawn(block), 0)).toBe(count);
  });

  it.each([
    ["a paragraph of 400 links", "[a](https://example.org/a) ".repeat(400)],
    ["a list whose one item is a paragraph of 3,000 marks", `- ${"*a* ".repeat(3000)}\n- b\n`],
    ["a paragraph of 4,000 Thai characters", "การประชุมครั้งนี้จะพูดถึงแผนงานของไตรมาสหน้า".repeat(100)],
  ])("%s, which cannot be cut, is drawn as Markdown whole", (_what, text) => {
    expect(parseMarkdown(text, "block").kind).toBe("tree");
  });

  // A header of a thousand cells over a thousand empty rows is eight kilobytes that would draw a million.
  it("a table whose rows would be padded to a million cells shows as plain text", () => {
    const text = `| ${"h | ".repeat(1000)}\n|${"-|".repeat(1000)}\n${"|\n".repeat(1000)}`;
    expect(parseMarkdown(text, "block").kind).toBe("plain");
  });

  it("draws a heavy table a few rows a step, each step's table holding the rows before it", () => {
    const rows = (node: DrawNode): DrawNode[] =>
      node.tagName === "tr" ? [node] : (node.children ?? []).flatMap((child) => rows(child));
    const text = `| # | link |\n|--:|---|\n${Array.from({ length: 100 }, (_, i) => `| ${i} | [#${i}](https://example.org/${i}) |\n`).join("")}`;
    const parsed = parseMarkdown(text, "block");
    if (parsed.kind !== "tree") throw new Error("the table shows as plain text");
    const drawn = parsed.steps.map((step) => rows(step.blocks[0]));
    const whole = drawn[drawn.length - 1];
    expect(drawn.length).toBeGreaterThan(2);
    expect(whole).toHaveLength(101);
    for (let i = 1; i < drawn.length; i++) {
      expect(drawn[i].length).toBeGreaterThan(drawn[i - 1].length);
      expect(drawn[i - 1]).toEqual(whole.slice(0, drawn[i - 1].length));
    }
  });

  it.each([
    ["a bulleted list of 1,000 items", "- item *x*\n", "ul"],
    ["an ordered list of 1,000 items from 7", "1. item *x*\n", "ol"],
  ])("draws %s as lists of one slice each, numbered on", (_what, line, tag) => {
    const text = (tag === "ol" ? "7. item *x*\n" : "") + line.repeat(tag === "ol" ? 999 : 1000);
    const parsed = parseMarkdown(text, "block");
    if (parsed.kind !== "tree") throw new Error("the list shows as plain text");
    const slices = slicesAfter(parsed.steps, parsed.steps.length);
    expect(slices.length).toBeGreaterThan(1);
    expect(slices.map((slice) => slice.continues)).toEqual(slices.map((_, i) => i > 0));
    let items = 0;
    for (const { blocks } of slices) {
      expect(blocks.map((block) => block.tagName)).toEqual([tag]);
      expect(weightOf(blocks[0])).toBeLessThanOrEqual(BLOCK_WEIGHT);
      const start = (blocks[0].properties as { start?: number } | undefined)?.start;
      if (tag === "ol") expect(start).toBe(7 + items);
      items += blocks[0].children!.filter((child) => child.tagName === "li").length;
    }
    expect(items).toBe(1000);
  });

  it("puts the parts of a long ordered list on the page one under the other, numbered on", async () => {
    const md = block("1. item\n".repeat(1500));
    await waitFor(() => expect(md.querySelectorAll("li")).toHaveLength(1500));
    const parts = [...md.querySelectorAll(".md-slice")];
    expect(parts.length).toBeGreaterThan(1);
    expect(parts.map((part) => part.classList.contains("is-continued"))).toEqual(parts.map((_, i) => i > 0));
    const starts = parts.map((part) => part.querySelector("ol")!.getAttribute("start"));
    const counts = parts.map((part) => part.querySelectorAll("li").length);
    expect(starts).toEqual(
      counts.map((_, i) => (i === 0 ? null : String(1 + counts.slice(0, i).reduce((a, b) => a + b)))),
    );
  });

  it("draws a one-column table whose rows hold hundreds of cells with the header's one column", () => {
    const md = block(`| h |\n|---|\n${`${"| c ".repeat(220)}|\n`.repeat(20)}`);
    expect(md.querySelectorAll("tr")).toHaveLength(21);
    expect(md.querySelectorAll("td")).toHaveLength(20);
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
  it.each(ordinaryCorpus().map(({ name, text }) => [name, text]))("%s is parsed into a tree to draw", (_what, text) => {
    expect(parseMarkdown(text, "block").kind).toBe("tree");
  });

  it.each(ORDINARY)("%s is rendered as Markdown", (_what, text) => {
    const md = block(text);
    expect(md.querySelector("p.md-plain")).toBeNull();
    expect(md.querySelector("strong, em, a, table, pre, li, blockquote, sup")).not.toBeNull();
  });

  it("every message of the demo workspace is rendered as Markdown", () => {
    const world = createWorld();
    seedDemo(world);
    const bodies = [...world.messages.values()].map((m: { body: string }) => m.body);
    expect(bodies.length).toBeGreaterThan(100);
    expect(bodies.filter((body) => parseMarkdown(body, "block").kind !== "tree")).toEqual([]);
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
  const plain = (text: string) => render(<PlainText text={text} />).container.querySelector(".md")!;
  const shownText = (md: Element) =>
    [...md.querySelectorAll("p.md-plain")]
      .map((p) => p.textContent!)
      .join("")
      .replace(/\n/g, "");

  it.each([
    ["many lines", "Lorem ipsum dolor sit amet.\n".repeat(3000)],
    ["one long line", "ab ".repeat(500) + "a".repeat(30_000)],
    ["blank lines", "a\n\n".repeat(3000)],
    ["characters of two code units", "😀".repeat(10_000)],
  ])("%s show in small pieces that hold all of the text", async (_what, text) => {
    const md = plain(text);
    await waitFor(() => whole(md));
    const pieces = [...md.querySelectorAll("p.md-plain")].map((p) => p.textContent!);
    expect(pieces.length).toBeGreaterThan(10);
    for (const piece of pieces) {
      expect(piece.length).toBeLessThanOrEqual(500);
      expect(piece.split("\n").length).toBeLessThanOrEqual(100);
      expect(piece.charCodeAt(piece.length - 1)).not.toBe(0xd83d);
    }
    expect(shownText(md) === text.replace(/\n/g, ""), "the pieces hold the text").toBe(true);
  });

  // Every character of a message can be read: text past what is parsed, and text of more lines than a
  // view could ever lay out at once, comes on the page whole, a run of pieces at a time.
  it.each([
    ["25,000 short lines", "ab\n".repeat(25_000)],
    ["a line of 300,000 characters", "word ".repeat(60_000)],
  ])("%s come on the page whole, a run at a time", async (_what, text) => {
    const md = plain(text);
    expect(md).toHaveAttribute("aria-busy", "true");
    await waitFor(() => whole(md), { timeout: 60_000 });
    expect(shownText(md) === text.replace(/\n/g, ""), "all of the text").toBe(true);
  });
});

// In a timeline a long text shows its start, held to the fold's height, until the reader asks for the rest.
describe("a long message folded in a timeline", () => {
  function Folded({ text, plainText = false }: { text: string; plainText?: boolean }) {
    const [expanded, setExpanded] = useState(false);
    return (
      <MessageFoldContext.Provider value={{ expanded, setExpanded }}>
        {plainText ? <PlainText text={text} /> : <Markdown text={text} />}
      </MessageFoldContext.Provider>
    );
  }
  const lines = Array.from({ length: 300 }, (_, i) => `- point **${i + 1}**`).join("\n");

  it.each([
    ["Markdown", lines, false],
    ["plain text past what is parsed", `${"x".repeat(MARKDOWN_CHAR_LIMIT)}\nthe last line`, true],
  ])("%s: its start, a word that it is shortened, and one action for the rest", async (_what, text, plainText) => {
    const { container } = render(<Folded text={text} plainText={plainText} />);
    const md = container.querySelector(".md")!;
    const more = screen.getByRole("button", { name: "Show more" });
    expect(md).toHaveClass("is-folded");
    expect(more).toHaveAttribute("aria-expanded", "false");
    expect(more).toHaveAttribute("aria-controls", md.id);
    expect(screen.getByText("This message is shortened.")).toHaveClass("sr-only");
    expect(md.textContent!.length).toBeLessThan(5000);

    fireEvent.click(more);
    await waitFor(() => whole(container.querySelector(".md")!), { timeout: 30_000 });
    const open = container.querySelector(".md")!;
    expect(open).not.toHaveClass("is-folded");
    expect(open.textContent).toContain(plainText ? "the last line" : "point 300");
    if (!plainText) expect(open.querySelectorAll("li")).toHaveLength(300);
    expect(screen.queryByText("This message is shortened.")).toBeNull();
    expect(screen.getByRole("button", { name: "Show less" })).toHaveAttribute("aria-expanded", "true");

    // Folded again, the text leaves its button where the reader still sees it.
    const less = screen.getByRole("button", { name: "Show less" });
    less.scrollIntoView = vi.fn();
    fireEvent.click(less);
    expect(container.querySelector(".md")).toHaveClass("is-folded");
    expect(less.scrollIntoView).toHaveBeenCalledWith({ block: "nearest" });
  });

  it("texts drawn together that are taller than the fold are folded before the turn ends", async () => {
    // The page lays out nothing here: each text says its height.
    const heights: Record<string, number> = { tall: 400, short: 120 };
    const scrollHeight = vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(function (
      this: HTMLElement,
    ) {
      return heights[this.textContent!.split(" ")[0]] ?? 0;
    });
    try {
      const { container } = render(
        <>
          <Folded text={"tall text of short lines"} />
          <Folded text={"short text"} />
          <Folded text={"tall again"} />
        </>,
      );
      await Promise.resolve();
      const folded = [...container.querySelectorAll(".md")].map((md) => md.classList.contains("is-folded"));
      expect(folded).toEqual([true, false, true]);
      expect(screen.getAllByRole("button", { name: "Show more" })).toHaveLength(2);
      expect(screen.queryByText("This message is shortened.")).toBeNull();
    } finally {
      scrollHeight.mockRestore();
    }
  });

  it("a short message shows whole, without a fold", () => {
    const { container } = render(<Folded text={"A short *note*.\n\n- one\n- two"} />);
    expect(container.querySelector(".md")).not.toHaveClass("is-folded");
    expect(screen.queryByRole("button", { name: "Show more" })).toBeNull();
  });
});
