// Files dragged over a pane: an overlay while they hover, and the dropped files to the pane's composer.
import { useCallback, useRef, useState, type DragEvent, type RefObject } from "react";
import type { ComposerHandle } from "./Composer";

const carriesFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes("Files");

export interface FileDrop {
  over: boolean;
  onDragEnter: (event: DragEvent) => void;
  onDragOver: (event: DragEvent) => void;
  onDragLeave: (event: DragEvent) => void;
  onDrop: (event: DragEvent) => void;
}

export function useFileDrop(composer: RefObject<ComposerHandle | null>): FileDrop {
  const [over, setOver] = useState(false);
  // Enter and leave events of the pane's children cancel out, so the overlay does not flicker.
  const depth = useRef(0);

  const onDragEnter = useCallback((event: DragEvent) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    depth.current += 1;
    setOver(true);
  }, []);
  const onDragOver = useCallback((event: DragEvent) => {
    if (carriesFiles(event)) event.preventDefault();
  }, []);
  const onDragLeave = useCallback(() => {
    depth.current = Math.max(0, depth.current - 1);
    if (depth.current === 0) setOver(false);
  }, []);
  const onDrop = useCallback(
    (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      depth.current = 0;
      setOver(false);
      composer.current?.addFiles(Array.from(event.dataTransfer.files));
    },
    [composer],
  );
  return { over, onDragEnter, onDragOver, onDragLeave, onDrop };
}
