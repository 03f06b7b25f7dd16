// Message text put on the page a piece at a time: each piece is drawn and laid out at once, and a task
// takes pieces only until it has run for SLICE_MS, so input and painting get their turn between tasks
// however many rows open at once. What a piece costs is measured here, not guessed.
import { flushSync } from "react-dom";

export const SLICE_MS = 16;

const queue: (() => void)[] = [];
let scheduled = false;
const afterDraws = new Set<() => void>();

/** Calls `listener` after each piece is drawn and laid out, before anything paints it. */
export function afterEachDraw(listener: () => void): () => void {
  afterDraws.add(listener);
  return () => afterDraws.delete(listener);
}

function run(): void {
  scheduled = false;
  const started = performance.now();
  while (queue.length > 0 && performance.now() - started < SLICE_MS) {
    const draw = queue.shift()!;
    try {
      flushSync(draw);
    } catch {
      // A piece that fails is its row's to handle; the others still come.
    }
    // Lay the piece out now, so its cost counts against this task's time.
    void document.body.offsetHeight;
    for (const listener of afterDraws) listener();
  }
  schedule();
}

function schedule(): void {
  if (scheduled || queue.length === 0) return;
  scheduled = true;
  setTimeout(run);
}

/** Runs `draw` (a state update) in a later task among the pieces of other texts; cancel drops it. */
export function queueDraw(draw: () => void): () => void {
  let cancelled = false;
  queue.push(() => {
    if (!cancelled) draw();
  });
  schedule();
  return () => {
    cancelled = true;
  };
}

/** How many pieces wait to be drawn (the benchmark waits for none). */
export const pendingDraws = () => queue.length;
