// Parts of long text are laid out and painted only while near the view, but only once the browser has
// drawn them: until then they are drawn in full, so the size a skipped part keeps is its own, not a guess.

let observer: ResizeObserver | null = null;
const drawn: Element[] = [];
let marking = false;

function mark(): void {
  marking = false;
  for (const element of drawn.splice(0)) element.classList.add("is-measured");
}

/** A ref for a part of long text: marks it `is-measured` once it has been laid out. */
export function skipWhenAway(element: HTMLElement | null): (() => void) | undefined {
  if (!element || typeof ResizeObserver === "undefined") return undefined;
  observer ??= new ResizeObserver((entries) => {
    for (const entry of entries) {
      observer!.unobserve(entry.target);
      drawn.push(entry.target);
    }
    // In a task of its own: the size the browser keeps for the part is taken as the observers are told.
    if (!marking) {
      marking = true;
      setTimeout(mark);
    }
  });
  const watching = observer;
  watching.observe(element);
  return () => watching.unobserve(element);
}
