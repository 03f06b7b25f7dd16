// The person's own presses (keys, pointer), counted for the page. What is built late, once the data it shows
// has arrived, takes the focus only when no press came since the person opened it: they may have moved on.
import { useState } from "react";

let presses = 0;
const count = () => {
  presses += 1;
};
window.addEventListener("keydown", count, true);
window.addEventListener("pointerdown", count, true);

/** A mark of the presses so far, for `pressedSince`. */
export const pressMark = (): number => presses;

/** Whether the person pressed a key or the pointer after `mark` was taken. */
export const pressedSince = (mark: number): boolean => presses > mark;

/** The press mark of the component's first render: when what it shows was opened. */
export function usePressMark(): number {
  const [mark] = useState(pressMark);
  return mark;
}
