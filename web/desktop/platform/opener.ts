// Hands links to the system's default handler and shows files in the file manager.
import { invoke } from "./host";

export function openUrl(url: string): Promise<void> {
  return invoke<void>("plugin:opener|open_url", { url });
}

export function revealItemInDir(path: string): Promise<void> {
  return invoke<void>("plugin:opener|reveal_item_in_dir", { paths: [path] });
}
