import { describe, expect, it } from "vitest";
import { LONG_WORD, remarkLongWords } from "./longWords";
import type { SyntaxNode } from "./syntaxText";

const url = `https://example.com/${"a".repeat(50)}`; // 70 characters
const key = "k".repeat(LONG_WORD + 1);

/** A paragraph of `text` after the plugin: its pieces as [type, text]. */
function pieces(text: string): [string, string][] {
  const paragraph: SyntaxNode = { type: "paragraph", children: [{ type: "text", value: text }] };
  remarkLongWords()({ type: "root", children: [paragraph] });
  return (paragraph.children ?? []).map((node) => [node.type, node.value ?? ""]);
}

describe("remarkLongWords", () => {
  it.each<[string, string, [string, string][]]>([
    [
      "text on both sides",
      `see ${url} today`,
      [
        ["text", "see "],
        ["longWord", url],
        ["text", " today"],
      ],
    ],
    [
      "a long word last",
      `see ${url}`,
      [
        ["text", "see "],
        ["longWord", url],
      ],
    ],
    [
      "a long word first",
      `${url} today`,
      [
        ["longWord", url],
        ["text", " today"],
      ],
    ],
    [
      "two, text between",
      `${url} and ${key}.`,
      [
        ["longWord", url],
        ["text", " and "],
        ["longWord", `${key}.`],
      ],
    ],
    [
      "two, text after the second",
      `${url} ${key} end`,
      [
        ["longWord", url],
        ["text", " "],
        ["longWord", key],
        ["text", " end"],
      ],
    ],
    ["none long enough", `${"w".repeat(LONG_WORD)} and more`, [["text", `${"w".repeat(LONG_WORD)} and more`]]],
  ])("keeps every character: %s", (_name, text, expected) => {
    const got = pieces(text);
    expect(got).toEqual(expected);
    expect(got.map(([, value]) => value).join("")).toBe(text);
  });
});
