import { describe, expect, it } from "vitest";
import { codeBlockRanges, normalizeEmphasis } from "./emphasis";

describe("normalizeEmphasis", () => {
  it.each([
    ["Ship it *today*.", "Ship it **today**."],
    ["*bold* start", "**bold** start"],
    ["(*aside*) and *two words*!", "(**aside**) and **two words**!"],
    ["a * b * c", "a * b * c"],
    ["*not closed", "*not closed"],
    ["glued*word* stays", "glued*word* stays"],
    ["*word*s stays", "*word*s stays"],
    ["* a list item\n* another", "* a list item\n* another"],
    ["**already strong** and _under_", "**already strong** and _under_"],
    ["*across\nlines*", "*across\nlines*"],
    ["no asterisk at all", "no asterisk at all"],
    ["`*code*` and *prose*", "`*code*` and **prose**"],
    ["``a `*b*` c`` *d*", "``a `*b*` c`` **d**"],
    ["```\n*in fence*\n```\n*after*", "```\n*in fence*\n```\n**after**"],
    ["```\n*unclosed fence*\nstill *code*", "```\n*unclosed fence*\nstill *code*"],
    ["~~~\n*tilde fence*\n~~~\n*after*", "~~~\n*tilde fence*\n~~~\n**after**"],
    ["~~~py\n*unclosed tilde*\nx = *y*", "~~~py\n*unclosed tilde*\nx = *y*"],
    ["~~~~\n~~~\n*still code*\n~~~~\n*out*", "~~~~\n~~~\n*still code*\n~~~~\n**out**"],
    ["- item\n\n  ~~~\n  *nested*\n  ~~~", "- item\n\n  ~~~\n  *nested*\n  ~~~"],
    ["> ~~~\n> *quoted code*\n> ~~~", "> ~~~\n> *quoted code*\n> ~~~"],
    [
      "Intro\n\n    *indented code*\n    more *code*\n\n*after*",
      "Intro\n\n    *indented code*\n    more *code*\n\n**after**",
    ],
    ["\t*tab code*", "\t*tab code*"],
    ["Para line\n    *continuation*", "Para line\n    **continuation**"],
    ["~~strike~~ *bold*", "~~strike~~ **bold**"],
  ])("%j becomes %j", (text, expected) => {
    expect(normalizeEmphasis(text)).toBe(expected);
  });
});

describe("codeBlockRanges", () => {
  it("spans a fence from its opening line to its closing line, and an unclosed one to the end", () => {
    const text = "a\n~~~\nx\n~~~\nb\n```\ny";
    expect(codeBlockRanges(text).map(([s, e]) => text.slice(s, e))).toEqual(["~~~\nx\n~~~", "```\ny"]);
  });
});
