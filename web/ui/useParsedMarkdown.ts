// A text's Markdown as its component draws it: asked of the parser, then its steps put on the page. What
// a task can draw at once is drawn in the render that has the parse; the steps of a heavy text after
// that come in queued draws, each in a task's time slice, one after another until all are drawn.
import { useCallback, useContext, useEffect, useState } from "react";
import { flushSync } from "react-dom";
import { queueDraw } from "./drawQueue";
import { parsedMarkdown, requestMarkdown } from "./markdownParser";
import { stepsOf, type MarkdownMode, type ParsedMarkdown } from "./markdownPlan";
import { PendingTextContext } from "./pendingText";

interface Drawn {
  text: string | null;
  mode: MarkdownMode;
  result?: ParsedMarkdown;
  /** How many of the tree's steps are on the page. */
  shown: number;
}

export interface ParsedMarkdownView extends Drawn {
  /** Whether it is not on the page whole yet: parsed or drawn still. */
  busy: boolean;
}

/** What renders may draw at once within one task, beyond which a text's further steps are queued. */
export const AT_ONCE_WEIGHT = 3000;
let atOnceLeft = AT_ONCE_WEIGHT;

/** How many of the plan's first steps a render draws now: always one, then as far as the task's budget goes. */
export function stepsAtOnce(weights: readonly number[]): number {
  if (atOnceLeft === AT_ONCE_WEIGHT) setTimeout(() => (atOnceLeft = AT_ONCE_WEIGHT));
  let steps = 0;
  while (steps < weights.length && (steps === 0 || weights[steps] <= atOnceLeft)) {
    atOnceLeft -= weights[steps];
    steps += 1;
  }
  return steps;
}

function drawnOf(text: string | null, mode: MarkdownMode, result: ParsedMarkdown | undefined): Drawn {
  if (!result || result.kind === "plain") return { text, mode, result, shown: 0 };
  // A shortened start and a progress step are light by their making, and drawn whole.
  const whole = mode !== "block";
  return { text, mode, result, shown: whole ? result.steps.length : stepsAtOnce(result.stepWeights) };
}

const initial = (text: string | null, mode: MarkdownMode, urgent: boolean) =>
  drawnOf(text, mode, text === null ? undefined : parsedMarkdown(text, mode, urgent));

/** The text's parse and how much of it is drawn; nothing is asked for a text of null. */
export function useParsedMarkdown(text: string | null, mode: MarkdownMode): ParsedMarkdownView {
  // A list that waits for this text to show its first view: it is parsed now where the page can.
  const urgent = useContext(PendingTextContext) !== null;
  const [drawn, setDrawn] = useState(() => initial(text, mode, urgent));
  let current = drawn;
  if (drawn.text !== text || drawn.mode !== mode) {
    current = initial(text, mode, urgent);
    setDrawn(current);
  } else if (urgent && !drawn.result && text !== null) {
    // Waited for now, where it was not as it was first drawn (it came into a view that waits).
    const now = initial(text, mode, urgent);
    if (now.result) {
      current = now;
      setDrawn(now);
    }
  }
  const { result, shown } = current;
  const total = result ? stepsOf(result) : 0;
  const drawNext = useCallback(
    () =>
      setDrawn((d) => (d.text === text && d.mode === mode && d.result === result ? { ...d, shown: d.shown + 1 } : d)),
    [text, mode, result],
  );

  useEffect(() => {
    if (text === null) return;
    if (!result) {
      // Drawn in the task the parse comes in, not one later: the row shows as soon as it can.
      return requestMarkdown(text, mode, (parsed) =>
        flushSync(() =>
          setDrawn((d) => (d.text === text && d.mode === mode && !d.result ? drawnOf(text, mode, parsed) : d)),
        ),
      );
    }
    if (shown < total) return queueDraw(drawNext);
  }, [text, mode, result, shown, total, drawNext]);

  return { ...current, busy: text !== null && (!result || shown < total) };
}
