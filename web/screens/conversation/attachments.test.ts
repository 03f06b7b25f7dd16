import { describe, expect, it } from "vitest";
import { fitAttachments, MAX_ATTACHMENT_BYTES, namePastedFile } from "./attachments";

const MB = 1024 * 1024;
const file = (name: string, size = 1000) => ({ name, size, type: "text/plain" });
const files = (n: number, size = 1000) => Array.from({ length: n }, (_, i) => file(`f${i + 1}.txt`, size));

describe("fitAttachments", () => {
  it.each([
    ["eleven chosen at once", [], files(11), 10, "You can attach up to 10 files. f11.txt was left out."],
    [
      "one of 12 MB",
      [],
      [file("big.mov", 12 * MB)],
      0,
      "Files can add up to 10 MB per message. big.mov (12 MB) was left out.",
    ],
    [
      "two too large",
      [],
      [file("a", 6 * MB), file("b", 6 * MB), file("c", 6 * MB)],
      1,
      "Files can add up to 10 MB per message. 2 files were left out.",
    ],
    [
      "a small one after a large one still fits",
      [],
      [file("a", 9 * MB), file("b", 2 * MB), file("c", MB)],
      2,
      "Files can add up to 10 MB per message. b (2.0 MB) was left out.",
    ],
    ["exactly the limit fits", [], [file("a", MAX_ATTACHMENT_BYTES)], 1, null],
    [
      "count before size",
      files(9, MB),
      [file("x", 2 * MB), file("y"), file("z")],
      10,
      "You can attach up to 10 files. z was left out. Files can add up to 10 MB per message. x (2.0 MB) was left out.",
    ],
    ["ten attached already", files(10), [file("more")], 10, "You can attach up to 10 files. more was left out."],
    ["all fit", files(2), files(3), 5, null],
  ])("%s", (_label, current, added, count, notice) => {
    const fitted = fitAttachments(current, added);
    expect(fitted.files).toHaveLength(count);
    expect(fitted.notice).toBe(notice);
    expect(fitted.files.slice(0, current.length)).toEqual(current);
  });

  it("names a pasted picture by the local time, and leaves named files alone", () => {
    const when = new Date(2026, 2, 2, 14, 5);
    const time = when.toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });
    const pasted = namePastedFile(new File(["x"], "image.png", { type: "image/png" }), when);
    expect(pasted.name).toBe(`Pasted image ${time}.png`);
    expect(pasted.type).toBe("image/png");
    expect(namePastedFile(new File(["x"], "", { type: "image/png" }), when).name).toBe(`Pasted image ${time}.png`);
    const named = new File(["x"], "chart.png", { type: "image/png" });
    expect(namePastedFile(named, when)).toBe(named);
  });
});
