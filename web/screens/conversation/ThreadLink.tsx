import type { Ref } from "react";
import { formatTime } from "../../ui/format";

export const replyCountText = (n: number) => (n === 1 ? "1 reply" : `${n} replies`);

/** The reply summary under a message that has a thread. */
export function ThreadLink({
  count,
  lastReplyAt,
  onOpen,
  ref,
}: {
  count: number;
  lastReplyAt: string | null;
  onOpen: () => void;
  ref?: Ref<HTMLButtonElement>;
}) {
  return (
    <button type="button" className="thread-link" onClick={onOpen} ref={ref}>
      <span className="thread-link-count">{replyCountText(count)}</span>
      {lastReplyAt && <span className="thread-link-when">Last reply {formatTime(lastReplyAt)}</span>}
    </button>
  );
}
