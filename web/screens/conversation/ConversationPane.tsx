// One conversation, the DM with Vek or a channel: header, live timeline, composer, file drop, read marks.
import { useCallback, useRef } from "react";
import { useDraftPlace } from "../../data/drafts";
import { useTimeline } from "../../data/hooks";
import { sameId } from "../../data/ids";
import { useOnIt } from "../../data/onIt";
import { navigate, useNav } from "../../data/router";
import { useMentionCandidates, useSend } from "../../data/send";
import type { Conversation, Id, Message } from "../../data/types";
import { Button } from "../../ui/Button";
import { Composer, type ComposerHandle } from "./Composer";
import { ConversationHeader } from "./ConversationHeader";
import { ConversationIntro } from "./ConversationIntro";
import { DropOverlay } from "./DropOverlay";
import { LoadingSkeleton } from "./LoadingSkeleton";
import { OnItRow } from "./OnItRow";
import { RefreshNotice } from "./RefreshNotice";
import { TimelineList } from "./TimelineList";
import { useFileDrop } from "./useFileDrop";
import { readUpTo, useReadMarks } from "./useReadMarks";

const NO_MESSAGES: readonly Message[] = Object.freeze([]);

export interface ConversationPaneProps {
  conversation: Conversation;
  /** The press mark of when the person opened the conversation (the composer's `openedAt`). */
  openedAt?: number;
}

export function ConversationPane({ conversation, openedAt }: ConversationPaneProps) {
  const isDm = conversation.kind === "vek_dm";
  const title = isDm ? "Vek" : conversation.name;
  const timeline = useTimeline(conversation.id, null);
  const messages = timeline.data?.messages ?? NO_MESSAGES;
  const nav = useNav();
  const activeRootId = nav.thread && sameId(nav.thread.conversationId, conversation.id) ? nav.thread.rootId : null;
  const onIt = useOnIt(conversation.id, null);
  const send = useSend(conversation.id, null, isDm);
  const draftPlace = useDraftPlace(conversation.id, null, isDm ? "to Vek" : `in #${conversation.name}`);
  const mentionables = useMentionCandidates();
  const composer = useRef<ComposerHandle>(null);
  const drop = useFileDrop(composer);
  useReadMarks(conversation.id, readUpTo(messages));

  const conversationId = conversation.id;
  const openThread = useCallback((rootId: Id) => navigate({ thread: { conversationId, rootId } }), [conversationId]);
  const { refetch } = timeline;
  const retry = useCallback(() => void refetch(), [refetch]);

  let body;
  if (timeline.data === undefined && timeline.isError) {
    body = (
      <div className="pane-state">
        <p>This conversation did not load.</p>
        <Button variant="secondary" size="md" onClick={retry}>
          Try again
        </Button>
      </div>
    );
  } else if (timeline.data === undefined) {
    body = (
      <div className="pane-state" aria-busy="true">
        <LoadingSkeleton />
      </div>
    );
  } else {
    body = (
      <>
        {timeline.isError && <RefreshNotice onRetry={retry} />}
        <TimelineList
          label={isDm ? "Messages in your conversation with Vek" : `Messages in #${conversation.name}`}
          messages={messages}
          hasMore={timeline.data.hasMore}
          loadingOlder={timeline.loadingOlder}
          onLoadOlder={timeline.loadOlder}
          onOpenThread={isDm ? undefined : openThread}
          intro={<ConversationIntro isDm={isDm} name={conversation.name} />}
          activeRootId={activeRootId}
          trailing={onIt ? <OnItRow /> : null}
          variant="conversation"
        />
      </>
    );
  }

  return (
    <section
      className="pane pane-conversation"
      aria-label={isDm ? "Conversation with Vek" : `#${conversation.name}`}
      onDragEnter={drop.onDragEnter}
      onDragOver={drop.onDragOver}
      onDragLeave={drop.onDragLeave}
      onDrop={drop.onDrop}
    >
      <ConversationHeader isDm={isDm} title={title} />
      {body}
      <Composer
        key={String(conversation.id)}
        ref={composer}
        label={isDm ? "Message Vek" : `Message #${conversation.name}`}
        placeholder={isDm ? "Message Vek" : `Message #${conversation.name}`}
        onSend={send}
        mentionables={mentionables}
        vekNeedsMention={!isDm}
        autoFocus
        openedAt={openedAt}
        place={draftPlace}
      />
      {drop.over && <DropOverlay />}
    </section>
  );
}
