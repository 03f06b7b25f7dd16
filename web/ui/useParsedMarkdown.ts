// A text's Markdown as its component draws it: asked of the parser, then its steps put on the page one
// queued piece at a time, those after the first only as the reader comes near them. What is known at once
// and light enough is drawn in the same render, so rows drawn again (a channel opened a second time) do
// not flicker.
import { useCallback, useEffect, useState, type RefObject } from "react";
import { queueDraw } from "./drawQueue";
import { parsedMarkdown, parsesAtOnce, requestMarkdown } from "./markdownParser";
import { stepsOf, type MarkdownMode, type ParsedMarkdown } from "./markdownTree";
import { useMoreNearView } from "./nearView";

interface Drawn {
  text: string;
  mode: MarkdownMode;
  result?: ParsedMarkdown;
  /** How many of the tree's steps are on the page. */
  shown: number;
}

export interface ParsedMarkdownView extends Drawn {
  /** Whether a piece of it is on its way to the page, not waiting for the reader to come near. */
  busy: boolean;
  /** The mark to put after what is drawn, while more waits for the reader. */
  endRef: RefObject<HTMLSpanElement | null> | null;
}

// What renders may draw at once within one task, beyond which they queue their pieces.
const AT_ONCE_WEIGHT = 400;
let atOnceLeft = AT_ONCE_WEIGHT;
function drawAtOnce(weight: number): boolean {
  if (weight > atOnceLeft) return false;
  if (atOnceLeft === AT_ONCE_WEIGHT) setTimeout(() => (atOnceLeft = AT_ONCE_WEIGHT));
  atOnceLeft -= weight;
  return true;
}

function initial(text: string, mode: MarkdownMode): Drawn {
  const result = parsedMarkdown(text, mode);
  if (!result || result.kind === "plain") return { text, mode, result, shown: 0 };
  const all = parsesAtOnce() || drawAtOnce(result.weight);
  return { text, mode, result, shown: all ? result.steps.length : 0 };
}

export function useParsedMarkdown(text: string, mode: MarkdownMode): ParsedMarkdownView {
  const [drawn, setDrawn] = useState(() => initial(text, mode));
  let current = drawn;
  if (drawn.text !== text || drawn.mode !== mode) {
    current = initial(text, mode);
    setDrawn(current);
  }
  const { result, shown } = current;
  const total = result ? stepsOf(result) : 0;
  // The first step comes as soon as the parse does; a line of inline text is drawn whole.
  const drawsOn = shown === 0 || mode === "inline";
  const drawNext = useCallback(
    () =>
      setDrawn((d) => (d.text === text && d.mode === mode && d.result === result ? { ...d, shown: d.shown + 1 } : d)),
    [text, mode, result],
  );

  useEffect(() => {
    let cancelDraw = () => {};
    const same = (d: Drawn) => d.text === text && d.mode === mode;
    if (!result) {
      const cancelRequest = requestMarkdown(text, mode, (parsed) => {
        cancelDraw = queueDraw(() =>
          setDrawn((d) => (same(d) && !d.result ? { ...d, result: parsed, shown: stepsOf(parsed) > 0 ? 1 : 0 } : d)),
        );
      });
      return () => {
        cancelRequest();
        cancelDraw();
      };
    }
    if (drawsOn && shown < stepsOf(result)) cancelDraw = queueDraw(drawNext);
    return () => cancelDraw();
  }, [text, mode, result, shown, drawsOn, drawNext]);

  const { endRef, near } = useMoreNearView(!drawsOn && shown < total, shown, drawNext);
  return { ...current, busy: !result || (shown < total && (drawsOn || near)), endRef };
}
