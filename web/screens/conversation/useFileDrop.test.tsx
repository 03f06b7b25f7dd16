import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ComposerHandle } from "./Composer";
import { useFileDrop } from "./useFileDrop";

function Pane({ addFiles }: { addFiles: ComposerHandle["addFiles"] }) {
  const composer = useRef<ComposerHandle>({ addFiles });
  const drop = useFileDrop(composer);
  return (
    <section
      data-testid="pane"
      data-over={drop.over}
      onDragEnter={drop.onDragEnter}
      onDragOver={drop.onDragOver}
      onDragLeave={drop.onDragLeave}
      onDrop={drop.onDrop}
    >
      <p data-testid="child">
        <span data-testid="grandchild">text</span>
      </p>
    </section>
  );
}

const files = (list: File[] = []) => ({ dataTransfer: { types: ["Files"], files: list } });
const text = { dataTransfer: { types: ["text/plain", "text/uri-list"], files: [] } };

afterEach(cleanup);

describe("useFileDrop", () => {
  it("stays over while the pointer crosses the pane's children, and ends only when it leaves the pane", () => {
    render(<Pane addFiles={vi.fn()} />);
    const pane = screen.getByTestId("pane");
    const over = () => pane.dataset.over;
    // Each element entered fires its own enter before the one left fires its leave.
    expect(fireEvent.dragEnter(pane, files())).toBe(false);
    fireEvent.dragEnter(screen.getByTestId("child"), files());
    fireEvent.dragLeave(pane, files());
    fireEvent.dragEnter(screen.getByTestId("grandchild"), files());
    fireEvent.dragLeave(screen.getByTestId("child"), files());
    expect(over()).toBe("true");
    fireEvent.dragLeave(screen.getByTestId("grandchild"), files());
    expect(over()).toBe("false");
    // Never below zero: a stray leave does not make the next enter count double.
    fireEvent.dragLeave(pane, files());
    fireEvent.dragEnter(pane, files());
    fireEvent.dragLeave(pane, files());
    expect(over()).toBe("false");
  });

  it("a drop hands every file to the composer in one call and ends the hover", () => {
    const addFiles = vi.fn();
    render(<Pane addFiles={addFiles} />);
    const pane = screen.getByTestId("pane");
    const dropped = [new File(["a"], "a.txt"), new File(["b"], "b.png")];
    fireEvent.dragEnter(pane, files());
    fireEvent.dragEnter(screen.getByTestId("child"), files());
    expect(fireEvent.dragOver(pane, files())).toBe(false);
    expect(fireEvent.drop(screen.getByTestId("child"), files(dropped))).toBe(false);
    expect(addFiles).toHaveBeenCalledTimes(1);
    expect(addFiles).toHaveBeenCalledWith(dropped);
    expect(pane.dataset.over).toBe("false");
    // The counter was reset: one more enter and leave end at zero again.
    fireEvent.dragEnter(pane, files());
    fireEvent.dragLeave(pane, files());
    expect(pane.dataset.over).toBe("false");
  });

  it("text or a link dragged over shows nothing and drops nothing", () => {
    const addFiles = vi.fn();
    render(<Pane addFiles={addFiles} />);
    const pane = screen.getByTestId("pane");
    expect(fireEvent.dragEnter(pane, text)).toBe(true);
    expect(fireEvent.dragOver(pane, text)).toBe(true);
    expect(pane.dataset.over).toBe("false");
    expect(fireEvent.drop(pane, text)).toBe(true);
    expect(addFiles).not.toHaveBeenCalled();
  });
});
