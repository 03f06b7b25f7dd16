/** The device's main pointer is a finger: Enter makes a new line there, and fields do not grab the focus. */
export function isCoarsePointer(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(pointer: coarse)").matches;
}
