// The page's one update state machine: checks (at start and every four hours, or asked for), the download
// as soon as a newer version is found, and the restart that waits while anyone holds unsent work.
import type { Update, UpdaterService } from "./updaterService";

export const UPDATE_CHECK_INTERVAL = 14_400_000;

export type UpdateState =
  | { kind: "idle" }
  | { kind: "checking"; manual: boolean }
  | { kind: "current"; manual: boolean }
  | { kind: "downloading"; version: string }
  | { kind: "ready"; version: string; restartQueued: boolean }
  | { kind: "restarting"; version: string }
  | { kind: "error"; manual: true; message: string };

export interface UpdateController {
  getState(): UpdateState;
  /** The listener is called with no arguments after every change of state. */
  subscribe(listener: () => void): () => void;
  /** Completes when the check ends; never fails. */
  check(options?: { manual?: boolean }): Promise<void>;
  /** An automatic check now and then every `interval`; the answer stops the repetition only. */
  start(interval?: number): () => void;
  restart(): Promise<void>;
  cancelRestart(): void;
  /** Holds a queued restart back until the answer is called (a second call does nothing). */
  hold(): () => void;
}

function failureText(error: unknown): string {
  if (error instanceof Error && error.message !== "") return error.message;
  if (typeof error === "object" && error !== null && "message" in error) {
    const message = (error as { message: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  return String(error);
}

interface RunningCheck {
  manual: boolean;
  done: Promise<void>;
}

export function createUpdateController(service: UpdaterService): UpdateController {
  let state: UpdateState = { kind: "idle" };
  let downloaded: Update | null = null;
  let running: RunningCheck | null = null;
  const listeners = new Set<() => void>();
  const holds = new Set<symbol>();

  const setState = (next: UpdateState) => {
    state = next;
    for (const listener of [...listeners]) listener();
  };

  async function runCheck(check: RunningCheck): Promise<void> {
    setState({ kind: "checking", manual: check.manual });
    let outcome: UpdateState;
    try {
      const update = await service.check();
      if (update) {
        setState({ kind: "downloading", version: update.version });
        await update.download();
        downloaded = update;
        outcome = { kind: "ready", version: update.version, restartQueued: false };
      } else {
        outcome = { kind: "current", manual: check.manual };
      }
    } catch (error) {
      // Read now: a manual request may have joined the check while it ran.
      outcome = check.manual ? { kind: "error", manual: true, message: failureText(error) } : { kind: "idle" };
    }
    // Cleared before the outcome is told, so a listener may start the next check at once.
    if (running === check) running = null;
    setState(outcome);
  }

  async function installAndRelaunch(): Promise<void> {
    if (!downloaded || state.kind !== "ready") return;
    const update = downloaded;
    setState({ kind: "restarting", version: state.version });
    try {
      await update.install();
      await service.relaunch();
    } catch (error) {
      setState({ kind: "error", manual: true, message: failureText(error) });
    }
  }

  const controller: UpdateController = {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    check({ manual = false } = {}) {
      // A found update is never disturbed by a later check, manual or timed.
      if (state.kind === "downloading" || state.kind === "ready" || state.kind === "restarting") {
        return Promise.resolve();
      }
      if (running) {
        if (manual && !running.manual) {
          running.manual = true;
          setState({ kind: "checking", manual: true });
        }
        return running.done;
      }
      let finished = () => {};
      const check = { manual, done: new Promise<void>((resolve) => (finished = resolve)) };
      running = check;
      void runCheck(check).then(finished);
      return check.done;
    },
    start(interval = UPDATE_CHECK_INTERVAL) {
      void controller.check();
      const timer = setInterval(() => void controller.check(), interval);
      return () => clearInterval(timer);
    },
    async restart() {
      if (state.kind !== "ready") return;
      if (holds.size > 0) {
        if (!state.restartQueued) setState({ ...state, restartQueued: true });
        return;
      }
      await installAndRelaunch();
    },
    cancelRestart() {
      if (state.kind === "ready" && state.restartQueued) setState({ ...state, restartQueued: false });
    },
    hold() {
      const token = Symbol("restart hold");
      holds.add(token);
      return () => {
        if (!holds.delete(token)) return;
        if (holds.size === 0 && state.kind === "ready" && state.restartQueued) void installAndRelaunch();
      };
    },
  };
  return controller;
}
