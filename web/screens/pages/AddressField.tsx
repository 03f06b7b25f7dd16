import { useRef, type ClipboardEvent, type KeyboardEvent } from "react";
import { Icon } from "../../ui/Icon";
import { isInviteAddress } from "./inviteRules";

export interface AddressFieldProps {
  chips: string[];
  input: string;
  invalid: boolean;
  onType: (text: string) => void;
  onCommit: (text: string) => void;
  onRemove: (address: string) => void;
  onRemoveLast: () => void;
}

const COMMIT_KEYS = new Set(["Enter", ",", " ", ";", "Tab"]);
const LIST_PASTE = /[\s,;]/;
const PLACEHOLDER = "ada@example.com, ben@example.com";

/** The address box: one chip per address, and the input where the next ones are typed or pasted. */
export function AddressField({ chips, input, invalid, onType, onCommit, onRemove, onRemoveLast }: AddressFieldProps) {
  const inputRef = useRef<HTMLInputElement>(null);
  const hasText = input.trim() !== "";

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (COMMIT_KEYS.has(event.key) && hasText) {
      event.preventDefault();
      onCommit(input);
    } else if (event.key === "Backspace" && input === "" && chips.length > 0) {
      onRemoveLast();
    }
  };
  // A pasted list becomes chips of its own; a single address goes into the input as usual.
  const onPaste = (event: ClipboardEvent<HTMLInputElement>) => {
    const text = event.clipboardData.getData("text");
    if (!LIST_PASTE.test(text.trim())) return;
    event.preventDefault();
    onCommit(text);
  };

  return (
    <div className={`token-field${invalid ? " has-error" : ""}`} onClick={() => inputRef.current?.focus()}>
      {chips.map((address, index) => (
        <span className={`token${isInviteAddress(address) ? "" : " is-invalid"}`} key={`${index}:${address}`}>
          {address}
          <button
            type="button"
            className="token-remove"
            aria-label={`Remove ${address}`}
            onClick={(event) => {
              event.stopPropagation();
              onRemove(address);
            }}
          >
            <Icon name="x" size={12} />
          </button>
        </span>
      ))}
      <input
        ref={inputRef}
        id="invite-input"
        type="text"
        inputMode="email"
        autoComplete="off"
        autoCapitalize="none"
        autoCorrect="off"
        spellCheck={false}
        placeholder={chips.length === 0 ? PLACEHOLDER : undefined}
        aria-describedby="invite-help"
        aria-invalid={invalid ? true : undefined}
        value={input}
        onChange={(event) => onType(event.target.value)}
        onKeyDown={onKeyDown}
        onPaste={onPaste}
        onBlur={() => hasText && onCommit(input)}
      />
    </div>
  );
}
