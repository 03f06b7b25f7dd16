import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useConversations } from "../../data/hooks";
import { navigate } from "../../data/router";
import { VekAvatar } from "../../ui/Avatars";
import { useFocusReturn } from "../../ui/focus";
import { Icon } from "../../ui/Icon";
import { switcherItems, type SwitcherItem } from "./switcherItems";

/** The "Jump to a conversation" dialog. */
export function Switcher({ onClose }: { onClose: () => void }) {
  const conversations = useConversations().data;
  const [text, setText] = useState("");
  const [active, setActive] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const items = useMemo(() => switcherItems(conversations ?? [], text), [conversations, text]);
  const current: SwitcherItem | undefined = items[active];

  // The focus comes back to where it was, when that element is still there to take it.
  useFocusReturn();
  useEffect(() => input.current?.focus(), []);

  function choose(item: SwitcherItem) {
    onClose();
    navigate({ view: item.view });
  }

  function keyDown(event: KeyboardEvent) {
    switch (event.key) {
      case "Escape":
        event.preventDefault();
        event.stopPropagation();
        onClose();
        return;
      case "ArrowDown":
        event.preventDefault();
        setActive((i) => Math.min(i + 1, items.length - 1));
        return;
      case "ArrowUp":
        event.preventDefault();
        setActive((i) => Math.max(i - 1, 0));
        return;
      case "Enter":
        event.preventDefault();
        if (current) choose(current);
        return;
      case "Tab":
        event.preventDefault();
        return;
    }
  }

  return (
    <div
      className="modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="switcher" role="dialog" aria-modal="true" aria-label="Jump to a conversation" onKeyDown={keyDown}>
        <div className="switcher-input">
          <Icon name="search" size={17} />
          <input
            ref={input}
            placeholder="Jump to a channel, Vek, or a page"
            aria-label="Search conversations"
            role="combobox"
            aria-expanded="true"
            aria-controls="switcher-list"
            aria-activedescendant={current ? `sw-${current.key}` : undefined}
            autoComplete="off"
            spellCheck={false}
            value={text}
            onChange={(e) => {
              setText(e.target.value);
              setActive(0);
            }}
          />
        </div>
        <ul className="switcher-list" id="switcher-list" role="listbox" aria-label="Matches">
          {items.map((item, i) => (
            <li
              key={item.key}
              id={`sw-${item.key}`}
              role="option"
              aria-selected={i === active}
              // Named in words, "design, 1 unread": read from its parts, the count would run into the name
              // ("design 1"), and a hidden part brings a blank of its own ("design , 1 unread"). The blank
              // between the name and the count keeps the words shown ("design 1") inside that name.
              aria-label={item.unread > 0 ? `${item.label}, ${item.unread} unread` : undefined}
              className={i === active ? "is-active" : undefined}
              onMouseMove={() => setActive(i)}
              onClick={() => choose(item)}
            >
              {item.icon === "vek" ? <VekAvatar size={20} /> : <Icon name={item.icon} size={16} />}
              <span className="switcher-label">{item.label}</span>
              {item.unread > 0 && (
                <>
                  {" "}
                  <span className="unread-dot" aria-hidden="true">
                    {item.unread}
                  </span>
                </>
              )}
            </li>
          ))}
          {items.length === 0 && <li className="switcher-empty">Nothing matches that.</li>}
        </ul>
        <p className="switcher-foot">
          <kbd>↑</kbd> <kbd>↓</kbd> to move, <kbd>Enter</kbd> to open, <kbd>Esc</kbd> to close
        </p>
      </div>
    </div>
  );
}
