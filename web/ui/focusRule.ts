// The page-wide rule for a focus whose element goes away or turns off under it: left alone, the focus falls
// to the page itself, a screen reader says nothing, and the next Tab starts again at the top of the window.
// Installed once for the whole client, so no screen has to think of it. The focus goes, in this order, to
// what now stands where the element was (the control or status line that replaced it) or the nearest thing
// beside it that can take the focus, going outwards as far as its row; to the row itself; and, once outside
// every row, to the nearest control beside what went, as far as its pane, else to the pane's title. A control
// turned off while it works (a field while its form is sent) leaves the focus on its row or pane title and
// takes it back once it is on again. A pane that goes as a whole is left to what opens in its place.
import { canTakeFocus, firstFocusable, isShown, lastFocusable, markHandedOn } from "./focus";

const ROWS = "li, article, tr, [role='row'], [role='listitem'], [role='article']";
const PANES = ".pane, .sidebar, .onb-card, [role='dialog']";
const TITLES = ".pane-title, h1, h2";

/** Where the focused element stood: it and its ancestors, each with its place among its parent's children. */
interface Place {
  chain: Element[];
  indexes: number[];
}

function placeOf(el: Element): Place {
  const chain: Element[] = [];
  const indexes: number[] = [];
  for (let node: Element | null = el; node && node !== node.ownerDocument.body; node = node.parentElement) {
    chain.push(node);
    indexes.push(node.parentElement ? Array.prototype.indexOf.call(node.parentElement.children, node) : -1);
  }
  return { chain, indexes };
}

/** `el`, given a tab index when it cannot take the focus otherwise, so that script can focus it (a row, a title). */
function focusable(el: Element): HTMLElement | null {
  if (!(el instanceof HTMLElement) || !isShown(el) || el.matches(":disabled")) return null;
  if (!canTakeFocus(el)) el.tabIndex = -1;
  return el;
}

const isRow = (el: Element) => el.matches(ROWS);

/** What in `row` can take the focus: a control or status line inside it, else the row itself. */
const takerOfRow = (row: Element) => firstFocusable(row) ?? (isShown(row) ? focusable(row) : null);

/**
 * Among `level`'s children, the one at `index` and those after it, then those before it, the nearest first:
 * in a child after, its first control; in a child before, its last (the newest message above a button that
 * went); in a row, the start of the row, else the row itself.
 */
function takerBeside(level: Element, index: number): HTMLElement | null {
  const children = Array.from(level.children);
  const from = Math.min(Math.max(index, 0), children.length);
  for (let i = from; i < children.length; i++) {
    const taker = isRow(children[i]) ? takerOfRow(children[i]) : firstFocusable(children[i]);
    if (taker) return taker;
  }
  for (let i = from - 1; i >= 0; i--) {
    const taker = isRow(children[i]) ? takerOfRow(children[i]) : lastFocusable(children[i]);
    if (taker) return taker;
  }
  return null;
}

const titleOf = (pane: Element) => {
  const title = pane.querySelector(TITLES);
  return (title && focusable(title)) ?? firstFocusable(pane);
};

/** Where the focus goes from the element of `place`, gone or turned off; null: nowhere of this rule's. */
function nextPlace({ chain, indexes }: Place): HTMLElement | null {
  const pane = chain.find((el) => el.matches(PANES)) ?? null;
  if (pane && !pane.isConnected) return null;
  const [el] = chain;
  if (el.isConnected && el.matches(":disabled")) {
    const row = el.parentElement?.closest(ROWS);
    return (row && pane?.contains(row) ? focusable(row) : null) ?? (pane ? titleOf(pane) : null);
  }
  // From the nearest ancestor still on the page outwards; a hidden element is still on it, so the search
  // starts among its siblings.
  for (
    let level = Math.max(
      chain.findIndex((node) => node.isConnected),
      1,
    );
    level < chain.length;
    level++
  ) {
    if (chain[level] === pane) break;
    const taker = takerBeside(chain[level], indexes[level - 1]);
    if (taker) return taker;
    if (isRow(chain[level])) return focusable(chain[level]);
  }
  return pane ? titleOf(pane) : null;
}

/**
 * Installs the rule on `doc` and answers the function that takes it away again. Where the focus went
 * outside every pane (a toast that was dismissed), it goes back to where it was before.
 */
export function keepFocusOnThePage(doc: Document = document): () => void {
  let place: Place | null = null;
  // What had the focus before, newest last: where the focus goes back to from outside the panes.
  const before: Element[] = [];
  // A control turned off under the focus, and where the focus waits for it.
  let parked: { control: HTMLElement; at: HTMLElement } | null = null;

  const remember = (el: Element) => {
    place = placeOf(el);
    if (before.at(-1) !== el) before.push(el);
    if (before.length > 8) before.shift();
  };
  const focused = (event: FocusEvent) => {
    if (event.target instanceof Element && event.target !== doc.body) remember(event.target);
  };
  // A press puts the focus where the person chose, even on nothing: nothing of before is put back.
  const pressed = () => {
    place = null;
    parked = null;
  };
  const formerFocus = (gone: Element): HTMLElement | null => {
    for (let i = before.length - 1; i >= 0; i--) {
      const el = before[i];
      if (el !== gone && el instanceof HTMLElement && el.isConnected && canTakeFocus(el)) return el;
    }
    return null;
  };
  const hand = (el: HTMLElement) => {
    el.focus();
    if (doc.activeElement === el) markHandedOn(el);
  };

  const changed = (records: MutationRecord[]) => {
    if (parked) {
      const { control, at } = parked;
      if (control.isConnected && canTakeFocus(control)) {
        parked = null;
        if (doc.activeElement === at || doc.activeElement === doc.body) hand(control);
        return;
      }
    }
    if (!place) return;
    const el = place.chain[0];
    const active = doc.activeElement;
    if (active !== el && active !== doc.body) return;
    const ancestors = new Set(place.chain);
    // Hidden by an attribute of its own or of a box around it; what changes only its style is not seen here.
    const hidden = () =>
      records.some(
        (r) => r.type === "attributes" && r.attributeName !== "disabled" && ancestors.has(r.target as Element),
      ) && !isShown(el);
    if (el.isConnected && !el.matches(":disabled") && !hidden()) {
      if (active === el) {
        // The rows around the focus changed: its place among them is taken again for the change that ends it.
        if (records.some((r) => r.type === "childList" && ancestors.has(r.target as Element))) place = placeOf(el);
        return;
      }
      // Still there, and the focus on the page: taken out and put back by this change (a row moved), or let go
      // of before it (Enter in a field that commits by leaving it).
      const moved = records.some((r) => Array.from(r.removedNodes).some((node) => node.contains(el)));
      if (moved && el instanceof HTMLElement && canTakeFocus(el)) hand(el);
      else place = null;
      return;
    }
    const from = place;
    place = null;
    const inPane = from.chain.some((node) => node.matches(PANES));
    const next = inPane ? nextPlace(from) : formerFocus(el);
    if (!next) return;
    if (el.isConnected && el instanceof HTMLElement) parked = { control: el, at: next };
    hand(next);
  };

  const changes = new MutationObserver(changed);
  changes.observe(doc.body, {
    childList: true,
    subtree: true,
    attributes: true,
    attributeFilter: ["disabled", "hidden", "inert"],
  });
  doc.addEventListener("focusin", focused);
  doc.addEventListener("pointerdown", pressed, true);
  return () => {
    changes.disconnect();
    doc.removeEventListener("focusin", focused);
    doc.removeEventListener("pointerdown", pressed, true);
  };
}
