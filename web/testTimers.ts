// Keeps count of the real timers a test file starts, so that one still pending when the file ends fails
// that file by name. Left alone it would fire in the next file run on the same worker, after its document
// is gone, and fail that file instead.
import { afterAll, expect } from "vitest";

type Handle = ReturnType<typeof setTimeout>;
type TimerKind = "setTimeout" | "setInterval";

interface PendingTimer {
  kind: TimerKind;
  delay: number;
  test: string;
  stack: string;
}

const real = {
  setTimeout: globalThis.setTimeout,
  clearTimeout: globalThis.clearTimeout,
  setInterval: globalThis.setInterval,
  clearInterval: globalThis.clearInterval,
};

const pending = new Map<Handle, PendingTimer>();

function startedBy(kind: TimerKind, delay: number): PendingTimer {
  // The first frames are this file's own wrappers.
  const stack = (new Error().stack ?? "").split("\n").slice(3, 9).join("\n");
  return { kind, delay, test: expect.getState().currentTestName ?? "(outside a test)", stack };
}

function install(): void {
  globalThis.setTimeout = ((callback: (...args: unknown[]) => void, delay = 0, ...args: unknown[]) => {
    const handle = real.setTimeout(() => {
      pending.delete(handle);
      callback(...args);
    }, delay);
    pending.set(handle, startedBy("setTimeout", delay));
    return handle;
  }) as typeof setTimeout;
  globalThis.setInterval = ((callback: (...args: unknown[]) => void, delay = 0, ...args: unknown[]) => {
    const handle = real.setInterval(callback, delay, ...args);
    pending.set(handle, startedBy("setInterval", delay));
    return handle;
  }) as typeof setInterval;
  const clear = (handle: Handle | undefined) => {
    if (handle === undefined) return;
    pending.delete(handle);
    real.clearTimeout(handle);
  };
  globalThis.clearTimeout = clear as typeof clearTimeout;
  globalThis.clearInterval = clear as typeof clearInterval;
}

function restore(): void {
  Object.assign(globalThis, real);
}

/** Fails the file whose timers outlive it, after stopping them so they cannot reach the next file. */
export function failFilesThatLeaveTimers(): void {
  // From the start, so that timers started while the test file's modules load count too.
  install();
  afterAll(async () => {
    // Work already due (a focus or a render scheduled with no delay) finishes inside its own file.
    await new Promise((resolve) => real.setTimeout(resolve, 0));
    restore();
    const left = [...pending];
    pending.clear();
    for (const [handle] of left) real.clearTimeout(handle);
    if (left.length === 0) return;
    const lines = left.map(
      ([, timer]) => `- ${timer.kind}(…, ${timer.delay}) started in "${timer.test}"\n${timer.stack}`,
    );
    throw new Error(
      `${expect.getState().testPath}: ${left.length} timer(s) still pending when the file ended; ` +
        `stop them in the test that starts them.\n${lines.join("\n")}`,
    );
  });
}
