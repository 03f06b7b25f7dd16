// The host's updater: checks the update manifest, downloads and installs a signed package.
import { invoke } from "./host";

export interface UpdateInfo {
  rid: number;
  version: string;
  currentVersion: string;
  date?: string | null;
  body?: string | null;
}

// Null when there is no newer version.
export function check(options: { timeout?: number } = {}): Promise<UpdateInfo | null> {
  return invoke<UpdateInfo | null>("plugin:updater|check", options);
}

export function download(rid: number): Promise<void> {
  return invoke<void>("plugin:updater|download", { rid });
}

export function install(rid: number): Promise<void> {
  return invoke<void>("plugin:updater|install", { rid });
}
