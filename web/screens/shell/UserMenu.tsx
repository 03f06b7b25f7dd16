import { useEffect, useRef, useState } from "react";
import { useApp, useSession } from "../../data/app";
import type { CableStatus } from "../../data/cable";
import { PersonAvatar } from "../../ui/Avatars";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { UpdateSection } from "../update/UpdateSection";
import { connectionText } from "./connectionStatus";
import { ThemeChoice } from "./ThemeChoice";

const serverLabel = (url: string) => url.replace(/^https?:\/\//, "");

/** Escape pressed inside a modal dialog is the dialog's own. */
const inModal = (target: EventTarget | null) =>
  target instanceof Element && target.closest('[aria-modal="true"]') !== null;

/** The sidebar's foot: who is signed in, the connection, and the menu with appearance, server and sign-out. */
export function UserMenu({ status }: { status?: CableStatus }) {
  const { user } = useSession();
  const { serverUrl, signOut } = useApp();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const press = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    // Caught before anything under it sees the key, so one Escape closes the menu and nothing else.
    const key = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || inModal(event.target)) return;
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
    };
    document.addEventListener("mousedown", press);
    document.addEventListener("keydown", key, true);
    return () => {
      document.removeEventListener("mousedown", press);
      document.removeEventListener("keydown", key, true);
    };
  }, [open]);

  const statusText = status ? connectionText(status) : null;
  return (
    <div className="user-menu" ref={root}>
      {open && (
        <div className="user-pop" role="menu">
          <div className="user-pop-head">
            <strong>{user.display_name}</strong>
            <span>{user.role === "admin" ? "Admin" : "Member"}</span>
          </div>
          <ThemeChoice />
          <p className="user-pop-server">{serverLabel(serverUrl)}</p>
          <UpdateSection />
          <Button variant="ghost" size="sm" role="menuitem" className="user-pop-item" onClick={() => void signOut()}>
            <Icon name="signOut" size={16} />
            Sign out
          </Button>
        </div>
      )}
      <button
        type="button"
        className="user-btn"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <PersonAvatar author={user} size={28} />
        <span className="user-name">{user.display_name}</span>
        {status && statusText && (
          <span className={`conn-dot conn-${status}`} role="img" title={statusText} aria-label={statusText} />
        )}
      </button>
    </div>
  );
}
