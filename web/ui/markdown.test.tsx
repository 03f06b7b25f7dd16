import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { InlineMarkdown } from "./InlineMarkdown";
import { Markdown } from "./Markdown";
import { parseOnThisThread } from "./markdownParser";
import { parseMarkdown } from "./markdownTree";
import { splitMentions } from "./mentions";

const opened = vi.hoisted(() => [] as string[]);
vi.mock("../desktop/bridge", () => ({
  openInBrowser: async (url: string) => {
    opened.push(url);
  },
}));

afterEach(() => {
  cleanup();
  opened.length = 0;
});

const block = (text: string) => render(<Markdown text={text} />).container.querySelector(".md")!;
const mentions = (root: Element) => [...root.querySelectorAll("span.mention")].map((m) => m.textContent);

describe("mentions", () => {
  it.each([
    ["ask @Vek, please", ["@Vek"]],
    ["abc@def", []],
    ["(@ada.park) and @ben-o", ["@ada.park", "@ben-o"]],
    ["@Vek.", ["@Vek."]],
    ["mail ada@northwind.example", []],
    ["@9lives and @_x", []],
    ["see [@Vek](https://example.com) and `@Vek` here", []],
    ["```\n@Vek in code\n```", []],
    ["**@Ada** in bold, and a list:\n\n- @Ben", ["@Ada", "@Ben"]],
  ])("%j highlights %j", (text, expected) => {
    expect(mentions(block(text))).toEqual(expected);
  });

  it("keeps the blank or bracket before a handle in the text before it", () => {
    expect(splitMentions("hi (@a) x")?.map((n) => n.value)).toEqual(["hi (", "@a", ") x"]);
    expect(splitMentions("no handles")).toBeNull();
  });
});

describe("Markdown", () => {
  it("renders single-asterisk emphasis as bold and leaves code spans literal", () => {
    const md = block("Ship it *today*. Run `*x*`.");
    expect(md.querySelector("strong")?.textContent).toBe("today");
    expect(md.querySelector("em")).toBeNull();
    expect(md.querySelector("code")?.textContent).toBe("*x*");
  });

  it("skips raw HTML: no tags, no bold, no script", () => {
    const md = block('a <b>word</b> <script>window.__x = 1</script><img src="http://t.example/p.gif">');
    expect(md.querySelector("b, script, img")).toBeNull();
    expect(md.textContent).toContain("word");
    expect(md.textContent).not.toContain("<b>");
  });

  it.each([
    ["[x](javascript:alert(1))", ""],
    ["[x](data:text/html,hi)", ""],
    ["[x](vbscript:run)", ""],
    ["[x](https://example.com/a)", "https://example.com/a"],
    ["[x](mailto:a@example.com)", "mailto:a@example.com"],
  ])("%j links to %j", (text, href) => {
    expect(block(text).querySelector("a")?.getAttribute("href")).toBe(href);
  });

  it("opens links in the browser without following them, and hands an empty target to nobody", () => {
    const md = block("[site](https://example.com/a) and [bad](javascript:alert(1))");
    const [good, bad] = md.querySelectorAll("a");
    expect(good.getAttribute("rel")).toBe("noreferrer noopener");
    expect(fireEvent.click(good)).toBe(false);
    expect(fireEvent.click(bad)).toBe(false);
    expect(opened).toEqual(["https://example.com/a"]);
  });

  it.each([
    ["![chart](https://t.example/c.png)", "[image: chart]"],
    ["![](https://t.example/c.png)", "[image: untitled]"],
    ["![ref][r]\n\n[r]: https://t.example/r.png", "[image: ref]"],
  ])("%j shows %j and loads nothing", (text, shown) => {
    const md = block(text);
    expect(md.querySelector("img")).toBeNull();
    expect(md.querySelector("span.md-img-alt")?.textContent).toBe(shown);
  });

  it("wraps tables and code blocks in focusable scrolling frames", () => {
    const md = block("| a | b |\n|---|--:|\n| 1 | 2 |\n\n```\ncode\n```");
    const wrap = md.querySelector("div.md-table-wrap");
    expect(wrap?.getAttribute("tabindex")).toBe("0");
    expect(wrap?.querySelector("table td:last-child")?.getAttribute("style")).toContain("right");
    const pre = md.querySelector("pre");
    expect(pre?.className).toBe("md-pre");
    expect(pre?.getAttribute("tabindex")).toBe("0");
  });

  it("does not parse the same text again when rendered again", () => {
    const parse = vi.fn(parseMarkdown);
    parseOnThisThread(parse);
    try {
      const { rerender } = render(<Markdown text="*once* only" />);
      rerender(<Markdown text="*once* only" />);
      expect(parse).toHaveBeenCalledTimes(1);
      rerender(<Markdown text="*twice* now" />);
      expect(parse).toHaveBeenCalledTimes(2);
    } finally {
      parseOnThisThread(parseMarkdown);
    }
  });
});

describe("limits", () => {
  const depth = (root: Element) => {
    let deepest = 0;
    for (const el of root.querySelectorAll("ul, blockquote")) {
      let n = 0;
      for (let e: Element | null = el; e && e !== root; e = e.parentElement) if (e.matches("ul, blockquote")) n++;
      deepest = Math.max(deepest, n);
    }
    return deepest;
  };

  it("shows a text too long to parse as plain text", () => {
    const md = block("*a* ".repeat(60_000));
    expect(md.querySelector("p.md-plain")).not.toBeNull();
    expect(md.querySelector("strong")).toBeNull();
  });

  it.each([
    ["a line of many quote markers", `${"> ".repeat(40)}deep`],
    ["a line of many list markers", `${"- ".repeat(40)}deep`],
  ])("draws %s at most 16 deep, the deeper ones as their text", (_what, text) => {
    const md = block(text);
    expect(depth(md)).toBe(16);
    expect(md.textContent).toContain("deep");
  });

  it("draws a long rule of dashes as a rule", () => {
    const md = block(`above\n\n${"- ".repeat(30)}\n\nbelow`);
    expect(md.querySelector("hr")).not.toBeNull();
    expect(md.querySelector("p.md-plain")).toBeNull();
  });

  it("renders quotes and lists at most 16 deep, the deeper ones as their text", () => {
    const text = Array.from({ length: 30 }, (_, i) => `${"  ".repeat(i)}- level ${i + 1}`).join("\n");
    const md = block(text);
    expect(depth(md)).toBe(16);
    expect(md.textContent).toContain("level 30");
    expect(md.querySelector("p.md-plain")).toBeNull();
  });

  it("draws a table of 1,000 rows whole, a part at a time, and says it is busy until then", async () => {
    const table = ["| n | v |", "|--|--|", ...Array.from({ length: 1000 }, (_, i) => `| ${i} | x |`)].join("\n");
    const md = block(table);
    expect(md).toHaveAttribute("aria-busy", "true");
    expect(md.querySelectorAll("tr").length).toBeLessThan(1001);
    await waitFor(() => expect(md.querySelectorAll("tr")).toHaveLength(1001));
    expect(md).not.toHaveAttribute("aria-busy");
    expect(md.querySelectorAll("table")).toHaveLength(1);
  });
});

describe("InlineMarkdown", () => {
  const inline = (text: string) =>
    render(
      <span data-testid="step">
        <InlineMarkdown text={text} />
      </span>,
    ).getByTestId("step");

  it("keeps bold, italics, code, strikethrough and links on one line", () => {
    const step = inline("Read **3** _reports_, `x`, ~~old~~ and [docs](https://example.com)");
    expect([...step.children].map((c) => c.tagName)).toEqual(["STRONG", "EM", "CODE", "DEL", "A"]);
    expect(step.querySelector("p")).toBeNull();
  });

  it.each([
    ["# Heading", "Heading", null],
    ["- one\n- two", "one\ntwo", null],
    ["```\nblock\n```", "block\n", "CODE"],
    ["before ![alt](https://t.example/i.png) after", "before  after", null],
    ["hi @Vek", "hi @Vek", null],
  ])("%j flattens to %j", (text, shown, firstTag) => {
    const step = inline(text);
    expect(step.textContent?.trim()).toBe(shown.trim());
    expect(step.querySelector("h1, ul, li, pre, img, .mention, .md-img-alt")).toBeNull();
    expect(step.firstElementChild?.tagName ?? null).toBe(firstTag);
  });
});
