// Files handed to the user: saved into Downloads by the host, or downloaded by the browser.
import { loadPlatform } from "../platform";
import { invoke } from "../platform/host";
import { IN_NATIVE_SHELL } from "./shell";

const OBJECT_URL_LIFE_MS = 10_000;

export interface SavedDownload {
  path: string;
  name: string;
}

export async function saveDownload(blob: Blob, fileName: string): Promise<SavedDownload | null> {
  if (IN_NATIVE_SHELL) {
    const bytes = new Uint8Array(await blob.arrayBuffer());
    return invoke<SavedDownload>("save_download", bytes, {
      headers: { "x-filename": encodeURIComponent(fileName) },
    });
  }
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), OBJECT_URL_LIFE_MS);
  return null;
}

export async function revealInFolder(path: string): Promise<void> {
  if (!IN_NATIVE_SHELL) return;
  const opener = await loadPlatform("opener");
  await opener.revealItemInDir(path);
}
