// A file of the service handed to the desktop's download saver, with the outcome as a toast.
import { useCallback, useRef, useState } from "react";
import { IS_MAC, revealInFolder, saveDownload } from "../desktop/bridge";
import { showToast, toastGeneration, type NewToast } from "./toasts";

export const REVEAL_LABEL = IS_MAC ? "Show in Finder" : "Show in folder";

export async function downloadAndSave(name: string, fetchFile: () => Promise<Blob>): Promise<void> {
  // A download that ends after its session did tells the next user nothing of it.
  const startedIn = toastGeneration();
  const report = (toast: NewToast) => {
    if (toastGeneration() === startedIn) showToast(toast);
  };
  let saved;
  try {
    saved = await saveDownload(await fetchFile(), name);
  } catch {
    // The fetch's or the saver's own text is not shown: the user asked for this name.
    report({ tone: "error", text: `Could not save ${name}. Try again.` });
    return;
  }
  if (!saved) return; // the browser downloaded it itself
  const { path } = saved;
  report({
    tone: "ok",
    text: `Saved ${saved.name} to Downloads`,
    action: { label: REVEAL_LABEL, run: () => void revealInFolder(path).catch(() => {}) },
  });
}

export interface Downloads {
  start: (key: string, name: string, fetchFile: () => Promise<Blob>) => void;
  busy: (key: string) => boolean;
}

export function useDownloads(): Downloads {
  // The set is read at once by start, so a second press before the next render still finds the key.
  const running = useRef(new Set<string>());
  const [, setVersion] = useState(0);
  const start = useCallback((key: string, name: string, fetchFile: () => Promise<Blob>) => {
    if (running.current.has(key)) return;
    running.current.add(key);
    setVersion((v) => v + 1);
    void downloadAndSave(name, fetchFile).finally(() => {
      running.current.delete(key);
      setVersion((v) => v + 1);
    });
  }, []);
  const busy = useCallback((key: string) => running.current.has(key), []);
  return { start, busy };
}
