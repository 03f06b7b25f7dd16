// The scroll rules of a timeline list as plain steps, so they can be checked without a layout engine:
// stay at the bottom while the user is there, keep the view in place when older messages are put in
// front, and count the updates that bring new messages while the user reads further up.

export const OLDER_PAGE_REACH_PX = 400;
export const STICK_DISTANCE_PX = 48;
export const JUMP_DISTANCE_PX = 320;

export interface ScrollState {
  /** The view is at the bottom and follows new content. */
  stick: boolean;
  showJump: boolean;
  newCount: number;
  firstId: number | null;
  drawnFirstId: number | null;
  lastId: number | null;
  lastHeight: number;
}

export interface LayoutFacts {
  /** The first message that older pages are put in front of (none when empty). */
  first: number | null;
  /** The first row drawn, when the rows above it wait to be drawn (else `first`). */
  drawnFirst?: number | null;
  last: number | null;
  /** The newest message is the user's own: something they just sent. */
  lastIsOwn: boolean;
  /** The height of the scrolled content. */
  height: number;
}

/** What the list does to its scroll position after a layout. */
export type ScrollMove = { kind: "keep"; by: number } | { kind: "bottom" } | null;

export function initialScrollState(lastId: number | null): ScrollState {
  return { stick: true, showJump: false, newCount: 0, firstId: null, drawnFirstId: null, lastId, lastHeight: 0 };
}

export function layoutStep(state: ScrollState, facts: LayoutFacts): { state: ScrollState; move: ScrollMove } {
  let next: ScrollState = { ...state };
  let move: ScrollMove = null;
  const newest = facts.last !== null && facts.last !== state.lastId;
  const drawnFirst = facts.drawnFirst === undefined ? facts.first : facts.drawnFirst;
  const older = (was: number | null, now: number | null) => was !== null && now !== null && now < was;
  // Older messages came, or rows above the view were drawn: what the view shows stays where it was.
  if (older(state.firstId, facts.first) || older(state.drawnFirstId, drawnFirst)) {
    move = { kind: "keep", by: facts.height - state.lastHeight };
  } else if (state.stick) {
    move = { kind: "bottom" };
  } else if (newest && facts.lastIsOwn) {
    // A message the user just sent brings them down to it rather than counting as news.
    move = { kind: "bottom" };
    next = { ...next, stick: true, showJump: false, newCount: 0 };
  } else if (newest) {
    next.newCount += 1;
  }
  next.firstId = facts.first;
  next.drawnFirstId = drawnFirst;
  next.lastId = facts.last;
  next.lastHeight = facts.height;
  return { state: next, move };
}

export function scrollStep(
  state: ScrollState,
  view: { scrollHeight: number; scrollTop: number; clientHeight: number },
): ScrollState {
  const distance = view.scrollHeight - view.scrollTop - view.clientHeight;
  const stick = distance < STICK_DISTANCE_PX;
  return { ...state, stick, showJump: distance > JUMP_DISTANCE_PX, newCount: stick ? 0 : state.newCount };
}

export function jumpLabel(newCount: number): string {
  if (newCount === 0) return "Jump to latest";
  return newCount === 1 ? "1 new message" : `${newCount} new messages`;
}
