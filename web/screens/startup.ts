// Steps that run once when the client's script loads, before anything is drawn.
import { applyTheme, platformName, prefs } from "../desktop/bridge";

/** A "theme" query parameter of light or dark wins for this page only; it is never stored. */
export function applyStartTheme(search: string = window.location.search): void {
  const asked = new URLSearchParams(search).get("theme");
  applyTheme(asked === "light" || asked === "dark" ? asked : prefs.theme());
}

export async function markPlatform(root: HTMLElement = document.documentElement): Promise<void> {
  root.classList.add(`platform-${await platformName()}`);
}

const EDITABLE = "input, textarea, [contenteditable='true']";

/** The client has no context menu of its own; the web view's stays for text fields and selections. */
export function suppressContextMenu(doc: Document = document): void {
  doc.addEventListener("contextmenu", (e) => {
    const target = e.target instanceof Element ? e.target : (e.target as Node | null)?.parentElement;
    if (target?.closest(EDITABLE)) return;
    if ((doc.defaultView?.getSelection()?.toString() ?? "") !== "") return;
    e.preventDefault();
  });
}

const carriesFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes("Files");

/**
 * Files dropped where no pane takes them are refused, so the browser never replaces the page with them
 * (a pane that takes a drop has already cancelled the event).
 */
export function refuseStrayFileDrops(win: Window = window): void {
  win.addEventListener("dragover", (e) => {
    if (e.defaultPrevented || !carriesFiles(e)) return;
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = "none";
  });
  win.addEventListener("drop", (e) => {
    if (carriesFiles(e)) e.preventDefault();
  });
}
