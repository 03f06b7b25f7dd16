import { useEffect, useRef, useState, type FocusEvent, type FormEvent, type KeyboardEvent } from "react";
import { ApiError } from "../../data/api";
import { useApi, useApp } from "../../data/app";
import { queryKeys } from "../../data/queryKeys";
import { navigate } from "../../data/router";
import type { Conversation, Id } from "../../data/types";
import { Icon } from "../../ui/Icon";

export const CHANNEL_NAME_MAX = 60;

/**
 * What the field keeps of a typed name: lower case, each run of blanks one "-". Blanks typed one by one
 * after the "-" of the run they continue stay that one "-".
 */
export function cleanChannelName(text: string): string {
  return text.toLowerCase().replace(/-?\s+/g, "-");
}

/** A name with nothing but hyphens left after trimming would make a channel called "-". */
export function isBlankChannelName(name: string): boolean {
  return name.replace(/-/g, "") === "";
}

export const BLANK_NAME_TEXT = "Give the channel a name with a letter or a digit.";

export interface AddChannelFormProps {
  joinable: Conversation[];
  onDone: () => void;
}

/** Joins a channel the user is not in yet, or creates one by its name. */
export function AddChannelForm({ joinable, onDone }: AddChannelFormProps) {
  const api = useApi();
  const { queryClient } = useApp();
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const joinList = useRef<HTMLUListElement>(null);

  useEffect(() => input.current?.focus(), []);

  const trimmed = text.trim();
  const matches = joinable.filter((c) => c.name.includes(trimmed));

  async function run(work: () => Promise<Id>, failure: string) {
    setBusy(true);
    try {
      const id = await work();
      await queryClient.invalidateQueries({ queryKey: queryKeys.conversations });
      onDone();
      navigate({ view: { name: "conversation", id } });
    } catch (e) {
      setError(e instanceof ApiError ? e.message : failure);
    } finally {
      setBusy(false);
    }
  }

  const join = (c: Conversation) =>
    run(async () => {
      await api.joinConversation(c.id);
      return c.id;
    }, `You did not join #${c.name}.`);

  function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    if (trimmed === "") return onDone();
    const existing = joinable.find((c) => c.name === trimmed);
    if (existing) return void join(existing);
    if (isBlankChannelName(trimmed)) return setError(BLANK_NAME_TEXT);
    void run(async () => (await api.createConversation(trimmed)).id, "That channel was not created.");
  }

  function keyDown(event: KeyboardEvent) {
    if (event.key !== "Escape" || event.defaultPrevented) return;
    // The form is the layer this Escape closes; the thread behind it stays open.
    event.preventDefault();
    onDone();
  }

  function blur(event: FocusEvent) {
    const next = event.relatedTarget as Node | null;
    if (text.trim() === "" && !(next && joinList.current?.contains(next))) onDone();
  }

  // While a join or a new channel is under way the field and the join buttons take nothing, but they keep the
  // focus: turned off, they would drop it to the page until the answer came.
  return (
    <form className="new-channel" onSubmit={submit}>
      <label className="sr-only" htmlFor="new-channel-name">
        Channel name
      </label>
      <div className="new-channel-row">
        <Icon name="hash" size={15} />
        <input
          ref={input}
          id="new-channel-name"
          placeholder="channel-name"
          maxLength={CHANNEL_NAME_MAX}
          readOnly={busy}
          aria-disabled={busy || undefined}
          value={text}
          autoComplete="off"
          spellCheck={false}
          onChange={(e) => setText(cleanChannelName(e.target.value))}
          onKeyDown={keyDown}
          onBlur={blur}
        />
      </div>
      {matches.length > 0 && (
        <ul className="join-list" aria-label="Channels you can join" ref={joinList}>
          {matches.map((c) => (
            <li key={String(c.id)}>
              <button
                type="button"
                className="nav-item nav-quiet"
                aria-disabled={busy || undefined}
                onClick={busy ? undefined : () => void join(c)}
              >
                <span className="nav-icon">
                  <Icon name="hash" size={15} />
                </span>
                <span className="nav-label">{c.name}</span>
                <span className="join-label">Join</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      {error && (
        <p className="field-error" role="alert">
          {error}
        </p>
      )}
    </form>
  );
}
