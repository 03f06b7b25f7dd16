import { afterEach, describe, expect, it, vi } from "vitest";
import { readJson } from "./readJson";

const encoder = new TextEncoder();

/** A response whose body comes in the chunks given. */
function streamed(chunks: Uint8Array[]): Response {
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(chunk);
      controller.close();
    },
  });
  return new Response(body);
}

/** The text's bytes cut in two at every place, and one byte a chunk. */
function everyCut(text: string): Uint8Array[][] {
  const bytes = encoder.encode(text);
  const cuts = Array.from({ length: bytes.length + 1 }, (_, at) => [bytes.subarray(0, at), bytes.subarray(at)]);
  return [...cuts, Array.from(bytes, (_, i) => bytes.subarray(i, i + 1))];
}

afterEach(() => vi.restoreAllMocks());

describe("readJson", () => {
  it.each([
    ['{"messages":[{"id":1,"body":"a \\"quoted\\" ] , [ { text"},{"id":2}],"has_more":true}'],
    ['{"messages":[{"body":"ends in a backslash \\\\"},{"body":"\\\\\\"still in\\\\"}]}'],
    ['{"mess\\u0061ges":[1,2],"other":[]," spaced ":[ ],"x":"messages"}'],
    ['{"m":[1],"m":2}'],
    ['{"m":2,"m":[1,[2,[3]],{"a":[4]}]}'],
    ['{"m":[1],"x":"m","y":[{"m":[5]}]}'],
    ['{"__proto__":[1],"a":{"__proto__":[2]}}'],
    [' \n{ "messages" : [ { "body" : "การประชุม 😀" } , { "body" : "é" } ] } \n'],
    ['\uFEFF{"messages":[1]}'],
    ['[{"a":[1,2]},[3]]'],
    ['"just a string"'],
    ["42"],
  ])("equals JSON.parse of the whole text, wherever its chunks end: %s", async (text) => {
    const whole: unknown = JSON.parse(text.replace(/^\uFEFF/, ""));
    for (const chunks of everyCut(text)) {
      const read = await readJson(streamed(chunks), 0);
      expect(read).toEqual(whole);
      expect(JSON.stringify(read)).toBe(JSON.stringify(whole));
      if (read && typeof read === "object") expect(Object.getPrototypeOf(read)).toBe(Object.getPrototypeOf(whole));
    }
  });

  it.each([
    ['{"m":[\uFEFF1]}'],
    ['{"m":[\u00A0]}'],
    ['{"m":[1,,2]}'],
    ['{"m":[1,]}'],
    ['{"m":[,1]}'],
    ['{"m":[1}'],
    ['{"m":[1]'],
    ['{"m":"abc'],
    ['{"m":[1]} x'],
    ['{"m\\q":[1]}'],
    ["not json"],
    [""],
  ])("is null where the text is not JSON: %s", async (text) => {
    for (const chunks of everyCut(text)) expect(await readJson(streamed(chunks), 0)).toBeNull();
    expect(await readJson(new Response(text))).toBeNull();
  });

  it("parses a body whole as long as it is small, piece by piece once it is not", async () => {
    const text = '{"messages":[{"body":"' + "x".repeat(100) + '"},{"body":"é"}],"has_more":false}';
    const cut = everyCut(text)[40];
    expect(await readJson(streamed(cut))).toEqual(JSON.parse(text));
    expect(await readJson(streamed(cut), 60)).toEqual(JSON.parse(text));
  });

  it("lets the page's other work in while it reads, once a task has had its share", async () => {
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 10));
    const text = JSON.stringify({ messages: Array.from({ length: 20 }, (_, id) => ({ id, body: "text" })) });
    let ranBetween = false;
    setTimeout(() => (ranBetween = true), 0);
    const read = await readJson(streamed([encoder.encode(text)]), 0);
    expect(read).toEqual(JSON.parse(text));
    expect(ranBetween).toBe(true);
  });
});
