import { cleanup, fireEvent, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { currentNav, resetNav } from "../../data/router";
import { conversation } from "../../data/testFixtures";
import { Switcher } from "./Switcher";
import { switcherItems } from "./switcherItems";
import { renderSignedIn } from "./testApp";

const LIST = [
  conversation(102, { name: "general", unread_count: 11 }),
  conversation(103, { name: "design" }),
  conversation(107, { name: "steam-room" }),
  conversation(104, { name: "launch", member: false }),
  conversation(105, { name: "random", unread_count: 1 }),
  conversation(101, { kind: "vek_dm", name: "Vek" }),
];

describe("switcherItems", () => {
  it.each([
    ["", ["Vek", "general", "random", "design", "steam-room", "Team", "Connections", "Usage"]],
    ["  GEN ", ["general"]],
    ["#gen", ["general"]],
    ["##gen", []],
    ["tea", ["steam-room", "Team"]],
    ["vek", ["Vek"]],
    ["launch", []],
    ["o", ["random", "steam-room", "Connections"]],
  ])("%j -> %j", (query, labels) => {
    expect(switcherItems(LIST, query).map((i) => i.label)).toEqual(labels);
  });

  it("gives each conversation its key, view, icon and count", () => {
    const [vek, general] = switcherItems(LIST, "");
    expect(vek).toEqual({ key: "c101", label: "Vek", view: { name: "conversation", id: 101 }, icon: "vek", unread: 0 });
    expect(general).toEqual({
      key: "c102",
      label: "general",
      view: { name: "conversation", id: 102 },
      icon: "hash",
      unread: 11,
    });
  });
});

describe("Switcher", () => {
  beforeEach(() => resetNav());
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  async function open() {
    const before = document.createElement("button");
    document.body.append(before);
    before.focus();
    const onClose = vi.fn();
    const view = renderSignedIn(<Switcher onClose={onClose} />, { routes: { conversations: { body: LIST } } });
    const input = screen.getByRole("combobox", { name: "Search conversations" });
    await screen.findByRole("option", { name: /general/ });
    return { ...view, onClose, input, before, user: userEvent.setup() };
  }
  const activeLabel = () => document.querySelector(".switcher-list .is-active .switcher-label")?.textContent ?? null;

  it("takes the focus and names its parts for assistive technology", async () => {
    const { input } = await open();
    expect(input).toHaveFocus();
    expect(screen.getByRole("dialog", { name: "Jump to a conversation" })).toHaveAttribute("aria-modal", "true");
    expect(input).toHaveAttribute("aria-activedescendant", "sw-c101");
    expect(screen.getByRole("option", { name: "general, 11 unread" }).querySelector(".unread-dot")).toHaveTextContent(
      "11",
    );
    expect(screen.getByRole("option", { name: "random, 1 unread" })).toBeInTheDocument();
    expect(screen.getByRole("option", { name: "Team" })).toBeInTheDocument();
    expect(screen.getByRole("listbox", { name: "Matches" })).toBeInTheDocument();
    expect(screen.getByRole("option", { name: /Vek/ })).toHaveAttribute("aria-selected", "true");
  });

  it("moves with the arrows, stops at both ends, and a new text starts at the first item again", async () => {
    const { user } = await open();
    await user.keyboard("{ArrowUp}");
    expect(activeLabel()).toBe("Vek");
    for (let i = 0; i < 12; i++) await user.keyboard("{ArrowDown}");
    expect(activeLabel()).toBe("Usage");
    await user.keyboard("r");
    expect(activeLabel()).toBe("general");
  });

  it("an empty result has no active item; the next character makes the first one active", async () => {
    const { user, input } = await open();
    await user.type(input, "zz");
    expect(screen.getByText("Nothing matches that.")).toHaveClass("switcher-empty");
    await user.keyboard("{ArrowDown}{Enter}");
    expect(input).not.toHaveAttribute("aria-activedescendant");
    await user.keyboard("{Backspace}{Backspace}de");
    expect(activeLabel()).toBe("design");
  });

  it("Enter closes the dialog and opens the active item in a new history entry", async () => {
    const { user, input, onClose } = await open();
    await user.type(input, "#ran");
    await user.keyboard("{Enter}");
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(currentNav()).toEqual({ view: { name: "conversation", id: 105 }, thread: null });
  });

  it("Escape closes it and goes no further; Tab keeps the focus in the input", async () => {
    const { user, input, onClose } = await open();
    const outside = vi.fn();
    window.addEventListener("keydown", outside);
    await user.keyboard("{Tab}");
    expect(input).toHaveFocus();
    await user.keyboard("{Escape}");
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(outside.mock.calls.map(([e]) => e.key)).not.toContain("Escape");
    window.removeEventListener("keydown", outside);
  });

  it("the mouse points and chooses; a press on the backdrop closes, a press inside does not", async () => {
    const { onClose } = await open();
    fireEvent.mouseMove(screen.getByRole("option", { name: /design/ }));
    expect(activeLabel()).toBe("design");
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector(".modal-backdrop")!);
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("option", { name: /Connections/ }));
    expect(currentNav().view).toEqual({ name: "connections" });
  });

  it("gives the focus back on close", async () => {
    const { before, unmount } = await open();
    unmount();
    expect(before).toHaveFocus();
    before.remove();
  });
});
