import { navigate } from "../../data/router";
import type { Conversation, Id } from "../../data/types";
import { Icon } from "../../ui/Icon";

/** The thread column; the thread pane takes this place, keyed by its root. */
export function ThreadMain({ conversation }: { conversation: Conversation; rootId: Id }) {
  return (
    <aside className="pane pane-thread" aria-label="Thread">
      <header className="pane-head" data-drag-region="">
        <h2 className="pane-title">
          Thread <span className="pane-title-sub">#{conversation.name}</span>
        </h2>
        <button
          type="button"
          className="icon-btn thread-close"
          aria-label="Close thread"
          title="Close (Esc)"
          onClick={() => navigate({ thread: null }, { replace: true })}
        >
          <Icon name="x" size={18} />
        </button>
      </header>
      <div className="pane-state">
        <p>Threads are not available in this version of Vantle.</p>
      </div>
    </aside>
  );
}
