// A text's Markdown as its component draws it: asked of the parser, then its slices put on the page one
// queued piece at a time. What is known at once and light enough is drawn in the same render, so rows
// drawn again (a channel opened a second time) do not flicker.
import { useEffect, useState } from "react";
import { queueDraw } from "./drawQueue";
import { parsedMarkdown, parsesAtOnce, requestMarkdown } from "./markdownParser";
import { SLICE_WEIGHT, slicesOf, type MarkdownMode, type ParsedMarkdown } from "./markdownTree";

interface Drawn {
  text: string;
  mode: MarkdownMode;
  result?: ParsedMarkdown;
  /** How many of the tree's slices are on the page. */
  shown: number;
}

// What renders may draw at once within one task, beyond which they queue their pieces.
let atOnceLeft = SLICE_WEIGHT;
function drawAtOnce(weight: number): boolean {
  if (weight > atOnceLeft) return false;
  if (atOnceLeft === SLICE_WEIGHT) setTimeout(() => (atOnceLeft = SLICE_WEIGHT));
  atOnceLeft -= weight;
  return true;
}

function initial(text: string, mode: MarkdownMode): Drawn {
  const result = parsedMarkdown(text, mode);
  if (!result || result.kind === "plain") return { text, mode, result, shown: 0 };
  const all = parsesAtOnce() || drawAtOnce(result.weight);
  return { text, mode, result, shown: all ? result.slices.length : 0 };
}

export function useParsedMarkdown(text: string, mode: MarkdownMode): Drawn {
  const [drawn, setDrawn] = useState(() => initial(text, mode));
  let current = drawn;
  if (drawn.text !== text || drawn.mode !== mode) {
    current = initial(text, mode);
    setDrawn(current);
  }
  const { result, shown } = current;

  useEffect(() => {
    let cancelDraw = () => {};
    const same = (d: Drawn) => d.text === text && d.mode === mode;
    if (!result) {
      const cancelRequest = requestMarkdown(text, mode, (parsed) => {
        cancelDraw = queueDraw(() =>
          setDrawn((d) => (same(d) && !d.result ? { ...d, result: parsed, shown: slicesOf(parsed) > 0 ? 1 : 0 } : d)),
        );
      });
      return () => {
        cancelRequest();
        cancelDraw();
      };
    }
    if (shown < slicesOf(result)) {
      cancelDraw = queueDraw(() =>
        setDrawn((d) => (same(d) && d.result === result ? { ...d, shown: d.shown + 1 } : d)),
      );
    }
    return () => cancelDraw();
  }, [text, mode, result, shown]);

  return current;
}
