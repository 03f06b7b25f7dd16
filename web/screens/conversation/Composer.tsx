// The message box at the foot of a conversation or a thread: text with @-mentions, files within their
// limits, and sends handed over one after another.
import {
  useCallback,
  useEffect,
  useId,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type ChangeEvent,
  type ClipboardEvent,
  type KeyboardEvent,
  type Ref,
  type RefObject,
} from "react";
import { keepDraft, nextDraftOrder, type Draft, type DraftPlace } from "../../data/drafts";
import type { MentionCandidate } from "../../data/send";
import { ASSISTANT_MENTION } from "../../data/text";
import { useRestartHold } from "../../desktop/restartHold";
import { Icon } from "../../ui/Icon";
import { pressedSince, usePressMark } from "../../ui/presses";
import { fitAttachments, MAX_ATTACHMENTS, namePastedFile } from "./attachments";
import { withDrafts } from "./draftsInField";
import { FileChip } from "./FileChip";
import { insertMention, mentionAt, mentionCandidates, type MentionState } from "./mentionQuery";
import { MentionMenu, mentionOptionId } from "./MentionMenu";
import { isCoarsePointer } from "./pointer";
import { usePlaceDrafts } from "./usePlaceDrafts";
import { useSendQueue } from "./useSendQueue";

export interface ComposerHandle {
  addFiles: (files: readonly File[]) => void;
}

export interface ComposerProps {
  placeholder: string;
  label: string;
  onSend: (text: string, files: File[]) => Promise<void>;
  mentionables: readonly MentionCandidate[];
  vekNeedsMention: boolean;
  autoFocus: boolean;
  /**
   * The press mark (`ui/presses`) of when the person opened the place, for a composer built after it: a key or
   * pointer press since then keeps the focus where the person put it. By default the composer's own build.
   */
  openedAt?: number;
  /** Where it stands: what it could not send waits there for it. */
  place: DraftPlace;
  ref?: Ref<ComposerHandle>;
}

export const SEND_FAILED_TEXT = "That did not send. Try again.";
export const MENTION_HINT = "Vek only reads channel messages that mention @Vek.";
export const SENDING_TEXT = "Sending...";
const MAX_FIELD_SHARE = 0.4;

/**
 * The field grows with its text up to a share of the window's height, then scrolls. Its height is only
 * let go to be measured anew when the text got shorter: a character typed that fits leaves the layout of
 * the pane around it alone.
 */
function useGrowingField(field: RefObject<HTMLTextAreaElement | null>, text: string) {
  const lastLength = useRef(0);
  useLayoutEffect(() => {
    const el = field.current;
    if (!el) return;
    const shorter = text.length < lastLength.current;
    lastLength.current = text.length;
    if (shorter || el.style.height === "") el.style.height = "auto";
    else if (el.scrollHeight <= el.clientHeight) return;
    const height = `${Math.min(el.scrollHeight, Math.round(window.innerHeight * MAX_FIELD_SHARE))}px`;
    if (el.style.height !== height) el.style.height = height;
  }, [field, text]);
}

function failureText(failure: unknown): string {
  const message = failure instanceof Error ? failure.message : "";
  return message || SEND_FAILED_TEXT;
}

export function Composer({
  placeholder,
  label,
  onSend,
  mentionables,
  vekNeedsMention,
  autoFocus,
  openedAt,
  place,
  ref,
}: ComposerProps) {
  const [text, setTextState] = useState("");
  const [files, setFilesState] = useState<File[]>([]);
  const [notice, setNotice] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [mention, setMention] = useState<MentionState | null>(null);
  const field = useRef<HTMLTextAreaElement>(null);
  const picker = useRef<HTMLInputElement>(null);
  // Read at once by additions, sends and returning drafts, so two in one tick both see the other's work.
  const filesNow = useRef<File[]>([]);
  const textNow = useRef("");
  // What came back to the start of the field, so that later drafts join it before what is typed after.
  const returned = useRef("");
  const { enqueue, inFlight } = useSendQueue();
  const menuId = useId();

  const setFiles = useCallback((next: File[]) => {
    filesNow.current = next;
    setFilesState(next);
  }, []);
  const setText = useCallback((next: string) => {
    textNow.current = next;
    setTextState(next);
  }, []);

  const addFiles = useCallback(
    (added: readonly File[]) => {
      if (added.length === 0) return;
      const fitted = fitAttachments(filesNow.current, added);
      setFiles(fitted.files);
      setNotice(fitted.notice);
    },
    [setFiles],
  );
  useImperativeHandle(ref, () => ({ addFiles }), [addFiles]);

  const builtAt = usePressMark();
  const focusUnlessPressedSince = openedAt ?? builtAt;
  useEffect(() => {
    if (autoFocus && !isCoarsePointer() && !pressedSince(focusUnlessPressedSince)) field.current?.focus();
  }, [autoFocus, focusUnlessPressedSince]);
  useGrowingField(field, text);

  const takeDrafts = useCallback(
    (drafts: readonly Draft[]) => {
      const merged = withDrafts({ text: textNow.current, files: filesNow.current, returned: returned.current }, drafts);
      setText(merged.text);
      setFiles(merged.files);
      returned.current = merged.returned;
      if (merged.notice) setNotice(merged.notice);
      if (merged.error) setError(merged.error);
    },
    [setText, setFiles],
  );
  const held = useCallback(() => ({ text: textNow.current, files: filesNow.current }), []);
  const draftsWaiting = usePlaceDrafts(place, { take: takeDrafts, held });

  const sending = inFlight > 0;
  const hasWork = text.trim() !== "" || files.length > 0;
  useRestartHold(sending || hasWork || draftsWaiting);

  const candidates = mention ? mentionCandidates(mentionables, mention.query) : [];
  const menuShown = mention !== null && candidates.length > 0;
  const active = mention && mention.index < candidates.length ? mention.index : 0;

  const send = () => {
    const body = text.trim();
    const sent = filesNow.current;
    if (body === "" && sent.length === 0) return;
    const order = nextDraftOrder();
    returned.current = "";
    setText("");
    setFiles([]);
    setNotice(null);
    setError(null);
    setMention(null);
    field.current?.focus();
    enqueue(
      () => onSend(body, sent),
      // Its text comes back to this place, shown here or not; once the session is gone, its error says
      // nothing to the next sign-in.
      (failure) => {
        const error = place.live() ? failureText(failure) : SEND_FAILED_TEXT;
        keepDraft(place, { order, text: body, files: sent, error });
      },
    );
  };

  const pick = (candidate: MentionCandidate) => {
    const el = field.current;
    if (!el || !mention) return;
    const inserted = insertMention(text, el.selectionStart ?? text.length, mention.start, candidate);
    setText(inserted.text);
    setMention(null);
    requestAnimationFrame(() => {
      el.focus();
      el.setSelectionRange(inserted.caret, inserted.caret);
    });
  };

  const changed = (event: ChangeEvent<HTMLTextAreaElement>) => {
    const value = event.target.value;
    setText(value);
    setMention(mentionAt(value, event.target.selectionStart ?? value.length));
  };

  const keyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    if (menuShown && mention) {
      const n = candidates.length;
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        const step = event.key === "ArrowDown" ? 1 : n - 1;
        setMention({ ...mention, index: (active + step) % n });
        return;
      }
      if (event.key === "Enter" || event.key === "Tab") {
        event.preventDefault();
        pick(candidates[active]);
        return;
      }
      if (event.key === "Escape") {
        // The menu takes this Escape: the pane around it must not close.
        event.preventDefault();
        event.stopPropagation();
        setMention(null);
        return;
      }
    }
    if (event.key === "Enter" && !event.shiftKey && !event.altKey && !isCoarsePointer()) {
      event.preventDefault();
      send();
    }
  };

  const pasted = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const pastedFiles = Array.from(event.clipboardData?.files ?? []);
    if (pastedFiles.length === 0) return;
    event.preventDefault();
    const now = new Date();
    addFiles(pastedFiles.map((f) => namePastedFile(f, now)));
  };

  const hint = vekNeedsMention && text.trim().length > 3 && !ASSISTANT_MENTION.test(text) ? MENTION_HINT : "";
  const canSend = hasWork;
  // The mention hint speaks of the text being written, so it goes first.
  const showSending = sending && hint === "";

  return (
    <div className="composer-wrap">
      <div className={sending ? "composer is-sending" : "composer"}>
        {menuShown && <MentionMenu id={menuId} candidates={candidates} active={active} onPick={pick} />}
        {files.length > 0 && (
          <ul className="chips" aria-label="Attached files">
            {files.map((file, position) => (
              <FileChip
                key={`${position}-${file.name}-${file.size}`}
                file={file}
                onRemove={() => {
                  setFiles(filesNow.current.filter((_, i) => i !== position));
                  setNotice(null);
                }}
              />
            ))}
          </ul>
        )}
        <textarea
          ref={field}
          rows={1}
          value={text}
          placeholder={placeholder}
          aria-label={label}
          aria-controls={menuShown ? menuId : undefined}
          aria-activedescendant={menuShown ? mentionOptionId(menuId, active) : undefined}
          onChange={changed}
          onClick={(event) => {
            const el = event.currentTarget;
            setMention(mentionAt(el.value, el.selectionStart ?? el.value.length));
          }}
          onKeyDown={keyDown}
          onPaste={pasted}
        />
        <div className="composer-bar">
          <button
            type="button"
            className="icon-btn"
            aria-label="Attach files"
            title="Attach files"
            disabled={files.length >= MAX_ATTACHMENTS}
            onClick={() => picker.current?.click()}
          >
            <Icon name="clip" size={18} />
          </button>
          <input
            ref={picker}
            type="file"
            multiple
            hidden
            tabIndex={-1}
            onChange={(event) => {
              addFiles(Array.from(event.target.files ?? []));
              // The same file can be chosen again next time.
              event.target.value = "";
            }}
          />
          <span className={showSending ? "composer-hint is-sending" : "composer-hint"} aria-live="polite">
            {showSending && <span className="spinner" aria-hidden="true" />}
            {hint || (showSending ? SENDING_TEXT : "")}
          </span>
          <button type="button" className="send-btn" aria-label="Send" title="Send" disabled={!canSend} onClick={send}>
            <Icon name="send" size={17} />
          </button>
        </div>
      </div>
      {(error || notice) && (
        <p className={error ? "composer-notice is-error" : "composer-notice"} role="status">
          {error ?? notice}
        </p>
      )}
    </div>
  );
}
