// One thread beside its conversation: the root first, its replies, and a composer that replies there.
import { useCallback, useMemo, useRef } from "react";
import { useDraftPlace } from "../../data/drafts";
import { useTimeline } from "../../data/hooks";
import { useOnIt } from "../../data/onIt";
import { navigate } from "../../data/router";
import { useMentionCandidates, useSend } from "../../data/send";
import type { Conversation, Id, Message } from "../../data/types";
import { BackButton } from "../../ui/BackButton";
import { useFocusReturn } from "../../ui/focus";
import { Icon } from "../../ui/Icon";
import { Composer, type ComposerHandle } from "./Composer";
import { DropOverlay } from "./DropOverlay";
import { LoadingSkeleton } from "./LoadingSkeleton";
import { OnItRow } from "./OnItRow";
import { TimelineList } from "./TimelineList";
import { useFileDrop } from "./useFileDrop";
import { useThreadRoot } from "./useThreadRoot";

const closeThread = () => navigate({ thread: null }, { replace: true });

/** The way into a thread from its root's row in the conversation: its reply summary or its reply action. */
const threadOpenerOf = (rootId: Id) =>
  document.querySelector(
    `.pane-conversation article[data-id="${CSS.escape(String(rootId))}"] :is(.thread-link, .msg-actions button)`,
  );

/** The root, then the replies loaded so far; nothing while the root is unknown. */
function threadRows(root: Message | null, loaded: readonly Message[]): readonly Message[] {
  if (!root) return [];
  return [root, ...loaded.filter((m) => m.id !== root.id)];
}

export function ThreadPane({ conversation, rootId }: { conversation: Conversation; rootId: Id }) {
  const timeline = useTimeline(conversation.id, rootId);
  const loaded = timeline.data?.messages;
  const { root, pending } = useThreadRoot(conversation.id, rootId, loaded);
  const messages = useMemo(() => threadRows(root, loaded ?? []), [root, loaded]);
  const vekSpoke = messages.some((m) => m.author === null);
  const onIt = useOnIt(conversation.id, rootId);
  const send = useSend(conversation.id, rootId);
  const draftPlace = useDraftPlace(conversation.id, rootId, `in a thread of #${conversation.name}`);
  const mentionables = useMentionCandidates();
  const composer = useRef<ComposerHandle>(null);
  const drop = useFileDrop(composer);
  const { loadOlder } = timeline;
  const onLoadOlder = useCallback(() => loadOlder(), [loadOlder]);
  // Closed, the thread gives the focus back to what opened it; when that went (the reply action becomes the
  // reply summary once the thread has a reply), to the root's way into the thread.
  useFocusReturn(() => threadOpenerOf(rootId));

  const loading = (timeline.data === undefined && !timeline.isError) || (pending && !timeline.isError);
  return (
    <aside
      className="pane pane-thread"
      aria-label="Thread"
      onDragEnter={drop.onDragEnter}
      onDragOver={drop.onDragOver}
      onDragLeave={drop.onDragLeave}
      onDrop={drop.onDrop}
    >
      <header className="pane-head" data-drag-region="">
        <BackButton label="Back" onBack={closeThread} />
        <h2 className="pane-title">
          Thread <span className="pane-title-sub">#{conversation.name}</span>
        </h2>
        <button
          type="button"
          className="icon-btn desktop-only thread-close"
          aria-label="Close thread"
          title="Close (Esc)"
          onClick={closeThread}
        >
          <Icon name="x" size={18} />
        </button>
      </header>
      {loading ? (
        <div className="pane-state">
          <LoadingSkeleton />
        </div>
      ) : (
        <TimelineList
          variant="thread"
          label="Thread messages"
          messages={messages}
          hasMore={root !== null && (timeline.data?.hasMore ?? false)}
          loadingOlder={timeline.loadingOlder}
          onLoadOlder={onLoadOlder}
          trailing={onIt ? <OnItRow /> : null}
        />
      )}
      <Composer
        key={String(rootId)}
        ref={composer}
        label="Reply in thread"
        placeholder={vekSpoke ? "Reply, or tell Vek more" : "Reply"}
        onSend={send}
        mentionables={mentionables}
        vekNeedsMention={!vekSpoke}
        autoFocus
        place={draftPlace}
      />
      {drop.over && <DropOverlay />}
    </aside>
  );
}
