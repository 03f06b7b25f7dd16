// Images held by the host, referred to by resource id.
import { invoke } from "./host";

export function fromBytes(bytes: number[]): Promise<number> {
  return invoke<number>("plugin:image|from_bytes", { bytes });
}

export function size(rid: number): Promise<{ width: number; height: number }> {
  return invoke<{ width: number; height: number }>("plugin:image|size", { rid });
}
