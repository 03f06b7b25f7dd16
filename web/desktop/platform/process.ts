// The program's own process.
import { invoke } from "./host";

export function relaunch(): Promise<void> {
  return invoke<void>("plugin:process|restart");
}
