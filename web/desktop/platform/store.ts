// Key-value store files in the application data folder, opened by name and referred to by resource id.
import { invoke } from "./host";

export interface LoadOptions {
  autoSave?: boolean;
  defaults?: Record<string, unknown>;
}

export function load(path: string, options: LoadOptions = {}): Promise<number> {
  return invoke<number>("plugin:store|load", { path, options });
}

// Answers the value and whether the key exists.
export function get<T = unknown>(rid: number, key: string): Promise<[T | null, boolean]> {
  return invoke<[T | null, boolean]>("plugin:store|get", { rid, key });
}

export function set(rid: number, key: string, value: unknown): Promise<void> {
  return invoke<void>("plugin:store|set", { rid, key, value });
}

export function remove(rid: number, key: string): Promise<boolean> {
  return invoke<boolean>("plugin:store|delete", { rid, key });
}

export function save(rid: number): Promise<void> {
  return invoke<void>("plugin:store|save", { rid });
}
