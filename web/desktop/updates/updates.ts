// The page's update controller and the hooks the screens use it through.
import { useEffect, useSyncExternalStore } from "react";
import { platformName } from "../bridge";
import { createUpdateController, type UpdateState } from "./updateController";
import { updaterService } from "./updaterService";

export const UPDATE_PLATFORMS: ReadonlySet<string> = new Set(["macos", "windows", "linux"]);

/** One controller for the whole page: it lives as long as the page does. */
export const updateController = createUpdateController(updaterService);

export function useUpdateState(): UpdateState {
  return useSyncExternalStore(updateController.subscribe, updateController.getState, updateController.getState);
}

/** Never in a plain browser, whose platform is "web". */
export async function updatesSupported(): Promise<boolean> {
  return UPDATE_PLATFORMS.has(await platformName());
}

/** The app root's checks: at mount and every four hours, on the desktop platforms only. */
export function useUpdateChecks(): void {
  useEffect(() => {
    let gone = false;
    let stop: (() => void) | null = null;
    updatesSupported().then(
      (supported) => {
        if (supported && !gone) stop = updateController.start();
      },
      () => {},
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, []);
}
