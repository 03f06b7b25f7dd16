// The scroll rules of a timeline list as plain steps, so they can be checked without a layout engine:
// the view follows the bottom while the user is there, shows a way back down once they are further up,
// and counts the updates that bring new messages while they read there.

export const OLDER_PAGE_REACH_PX = 400;
export const STICK_DISTANCE_PX = 48;
export const JUMP_DISTANCE_PX = 320;

export interface ViewState {
  /** The view is at the bottom and follows new content. */
  stick: boolean;
  showJump: boolean;
  newCount: number;
}

export const INITIAL_VIEW: ViewState = { stick: true, showJump: false, newCount: 0 };

/**
 * The view `distance` pixels above the bottom; `news`: the update that put it there brought a newer
 * message (one per update, however many it brought).
 */
export function viewAt(state: ViewState, distance: number, news = false): ViewState {
  const stick = distance < STICK_DISTANCE_PX;
  return { stick, showJump: distance > JUMP_DISTANCE_PX, newCount: stick ? 0 : state.newCount + (news ? 1 : 0) };
}

export function jumpLabel(newCount: number): string {
  if (newCount === 0) return "Jump to latest";
  return newCount === 1 ? "1 new message" : `${newCount} new messages`;
}
