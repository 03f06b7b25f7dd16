import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { useApp, useSession } from "../../data/app";
import type { CableStatus } from "../../data/cable";
import { PersonAvatar } from "../../ui/Avatars";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { UpdateSection } from "../update/UpdateSection";
import { connectionText, lastingConnectionText } from "./connectionStatus";
import { ThemeChoice } from "./ThemeChoice";

const serverLabel = (url: string) => url.replace(/^https?:\/\//, "");

/** Escape pressed inside a modal dialog is the dialog's own. */
const inModal = (target: EventTarget | null) =>
  target instanceof Element && target.closest('[aria-modal="true"]') !== null;

/** The menu's items the arrow keys reach, in order: those that can be chosen, and those that only inform. */
const menuItems = (menu: HTMLElement | null) =>
  Array.from(menu?.querySelectorAll<HTMLElement>('[role^="menuitem"]') ?? []).filter(
    (item) => !item.matches(":disabled"),
  );

const canChoose = (item: HTMLElement) => item.getAttribute("aria-disabled") !== "true";

/** Where the arrow keys, Home and End move the focus among `count` items from `at` (-1: none has it). */
function menuStep(key: string, at: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown":
      return (at + 1) % count;
    case "ArrowUp":
      return at <= 0 ? count - 1 : at - 1;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

/** The sidebar's foot: who is signed in, the connection, and the menu with appearance, server and sign-out. */
export function UserMenu({ status }: { status?: CableStatus }) {
  const { user } = useSession();
  const { serverUrl, signOut } = useApp();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);

  // The menu is for the keyboard too: it opens with its first choice focused (its last, when ArrowUp opened it).
  const openOnLast = useRef(false);
  useLayoutEffect(() => {
    if (!open) return;
    const items = menuItems(menu.current);
    (openOnLast.current ? items.at(-1) : items.find(canChoose))?.focus();
    openOnLast.current = false;
  }, [open]);

  // The closed button opens the menu from the arrow keys too, as a menu button does.
  function buttonKey(event: KeyboardEvent) {
    if (open || (event.key !== "ArrowDown" && event.key !== "ArrowUp")) return;
    event.preventDefault();
    openOnLast.current = event.key === "ArrowUp";
    setOpen(true);
  }

  useEffect(() => {
    if (!open) return;
    const press = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    // Caught before anything under it sees the key, so one Escape closes the menu and nothing else.
    const key = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || inModal(event.target)) return;
      event.preventDefault();
      event.stopPropagation();
      // From inside the menu, the focus goes back to its button; an Escape elsewhere leaves it there.
      if (root.current?.contains(document.activeElement)) button.current?.focus();
      setOpen(false);
    };
    document.addEventListener("mousedown", press);
    document.addEventListener("keydown", key, true);
    return () => {
      document.removeEventListener("mousedown", press);
      document.removeEventListener("keydown", key, true);
    };
  }, [open]);

  function menuKey(event: KeyboardEvent) {
    if (event.key === "Tab") {
      // Tab leaves the menu: it closes, and the focus goes on from its button.
      event.preventDefault();
      button.current?.focus();
      setOpen(false);
      return;
    }
    const items = menuItems(menu.current);
    const next = menuStep(event.key, items.indexOf(document.activeElement as HTMLElement), items.length);
    if (next === null) return;
    event.preventDefault();
    items[next].focus();
  }

  const statusText = status ? connectionText(status) : null;
  const [said, setSaid] = useState("");
  const saying = status ? lastingConnectionText(said, status) : "";
  if (saying !== said) setSaid(saying);
  return (
    <div className="user-menu" ref={root}>
      {open && (
        <div className="user-pop" role="menu" aria-label="Your account" ref={menu} onKeyDown={menuKey}>
          {/* What the menu tells (who, the server, the version) are items too, unavailable ones, so that the
              arrow keys reach them: a screen reader in a menu hears only its items. */}
          <div className="user-pop-head" role="menuitem" aria-disabled="true" tabIndex={-1}>
            <strong>{user.display_name}</strong>
            <span>{user.role === "admin" ? "Admin" : "Member"}</span>
          </div>
          <ThemeChoice />
          <p className="user-pop-server" role="menuitem" aria-disabled="true" tabIndex={-1}>
            {serverLabel(serverUrl)}
          </p>
          <UpdateSection />
          <Button variant="ghost" size="sm" role="menuitem" className="user-pop-item" onClick={() => void signOut()}>
            <Icon name="signOut" size={16} />
            Sign out
          </Button>
        </div>
      )}
      <button
        ref={button}
        type="button"
        className="user-btn"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        onKeyDown={buttonKey}
      >
        <PersonAvatar author={user} size={28} />
        <span className="user-name">{user.display_name}</span>
        {status && statusText && (
          <span className={`conn-dot conn-${status}`} role="img" title={statusText} aria-label={statusText} />
        )}
      </button>
      {/* The dot alone changes silently, at every try; what lasts of the connection is said here. */}
      {status && (
        <span className="sr-only" role="status">
          {said}
        </span>
      )}
    </div>
  );
}
