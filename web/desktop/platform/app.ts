// Application information.
import { invoke } from "./host";

export function getVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}
