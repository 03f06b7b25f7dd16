// The update steps of the host's updater and process services, as the update controller uses them.
import { loadPlatform } from "../platform";

export const UPDATE_CHECK_TIMEOUT = 30_000;

/** A newer version the updater found: download it first, then install it. */
export interface Update {
  version: string;
  download(): Promise<void>;
  install(): Promise<void>;
}

export interface UpdaterService {
  /** Null when there is no newer version. */
  check(): Promise<Update | null>;
  relaunch(): Promise<void>;
}

export const updaterService: UpdaterService = {
  async check() {
    const updater = await loadPlatform("updater");
    const found = await updater.check({ timeout: UPDATE_CHECK_TIMEOUT });
    if (!found) return null;
    let downloaded = false;
    return {
      version: found.version,
      async download() {
        await updater.download(found.rid);
        downloaded = true;
      },
      async install() {
        if (!downloaded) throw new Error("Update.install called before Update.download");
        await updater.install(found.rid);
      },
    };
  },
  async relaunch() {
    const process = await loadPlatform("process");
    await process.relaunch();
  },
};
