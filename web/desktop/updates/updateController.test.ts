import { afterEach, describe, expect, it, vi } from "vitest";
import { UPDATE_CHECK_INTERVAL, createUpdateController, type UpdateState } from "./updateController";
import type { Update, UpdaterService } from "./updaterService";

/** A step of the updater that the test settles itself. */
interface Step {
  promise: Promise<never>;
  resolve(value?: unknown): void;
  reject(error: unknown): void;
}

function step(): Step {
  let resolve!: (value?: unknown) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<never>((res, rej) => {
    resolve = res as (value?: unknown) => void;
    reject = rej;
  });
  return { promise, resolve, reject };
}

type StepName = "check" | "download" | "install" | "relaunch";

/** An updater whose every answer the test gives, with a log of the calls it saw. */
function fakeService() {
  const calls: StepName[] = [];
  const pending: Record<StepName, Step[]> = { check: [], download: [], install: [], relaunch: [] };
  const call = (name: StepName) => {
    calls.push(name);
    const s = step();
    pending[name].push(s);
    return s.promise;
  };
  const update = (version: string): Update => ({
    version,
    download: () => call("download"),
    install: () => call("install"),
  });
  const service: UpdaterService = { check: () => call("check"), relaunch: () => call("relaunch") };
  const last = (name: StepName) => pending[name][pending[name].length - 1];
  return { service, calls, update, last };
}

/** Lets every settled promise run its continuations. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function setup() {
  const fake = fakeService();
  const controller = createUpdateController(fake.service);
  const seen: UpdateState[] = [];
  controller.subscribe(() => seen.push(controller.getState()));
  /** Runs a check through to "ready" with version 0.2.0. */
  async function reachReady() {
    void controller.check();
    fake.last("check").resolve(fake.update("0.2.0"));
    await settle();
    fake.last("download").resolve();
    await settle();
    expect(controller.getState()).toEqual({ kind: "ready", version: "0.2.0", restartQueued: false });
  }
  return { ...fake, controller, seen, reachReady };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("UpdateController checks", () => {
  it("starts idle", () => {
    expect(setup().controller.getState()).toEqual({ kind: "idle" });
  });

  it.each([false, true])("no newer version ends in current, keeping the manual flag (%s)", async (manual) => {
    const { controller, last, seen } = setup();
    const done = controller.check({ manual });
    last("check").resolve(null);
    await done;
    expect(seen).toEqual([
      { kind: "checking", manual },
      { kind: "current", manual },
    ]);
  });

  it("a newer version is downloaded at once and then ready", async () => {
    const { controller, last, seen, update, calls } = setup();
    const done = controller.check();
    last("check").resolve(update("0.2.0"));
    await settle();
    expect(controller.getState()).toEqual({ kind: "downloading", version: "0.2.0" });
    last("download").resolve();
    await done;
    expect(calls).toEqual(["check", "download"]);
    expect(seen.map((s) => s.kind)).toEqual(["checking", "downloading", "ready"]);
    expect(controller.getState()).toEqual({ kind: "ready", version: "0.2.0", restartQueued: false });
  });

  it.each<[string, "check" | "download", unknown, string]>([
    ["the check", "check", new Error("manifest unreachable"), "manifest unreachable"],
    ["the download", "download", "signature refused", "signature refused"],
    ["an error without a message", "check", new Error(""), "Error"],
    ["a record with a message", "download", { message: "disk full" }, "disk full"],
  ])(
    "a manual check whose %s fails shows the error; an automatic one returns to idle",
    async (_, step, error, text) => {
      for (const manual of [true, false]) {
        const { controller, last, update } = setup();
        const done = controller.check({ manual });
        if (step === "check") last("check").reject(error);
        else {
          last("check").resolve(update("0.2.0"));
          await settle();
          last("download").reject(error);
        }
        await expect(done).resolves.toBeUndefined();
        expect(controller.getState()).toEqual(
          manual ? { kind: "error", manual: true, message: text } : { kind: "idle" },
        );
      }
    },
  );

  it("a manual request during an automatic check joins it: one call, a manual outcome", async () => {
    const { controller, last, calls, seen } = setup();
    const automatic = controller.check();
    const manual = controller.check({ manual: true });
    expect(controller.getState()).toEqual({ kind: "checking", manual: true });
    last("check").reject(new Error("offline"));
    await Promise.all([automatic, manual]);
    expect(calls).toEqual(["check"]);
    expect(seen).toEqual([
      { kind: "checking", manual: false },
      { kind: "checking", manual: true },
      { kind: "error", manual: true, message: "offline" },
    ]);
  });

  it("an automatic request during a manual check changes nothing", async () => {
    const { controller, last, calls, seen } = setup();
    void controller.check({ manual: true });
    void controller.check();
    last("check").resolve(null);
    await settle();
    expect(calls).toEqual(["check"]);
    expect(seen).toEqual([
      { kind: "checking", manual: true },
      { kind: "current", manual: true },
    ]);
  });

  it("checks again from current and from error", async () => {
    const { controller, last } = setup();
    const first = controller.check({ manual: true });
    last("check").reject(new Error("offline"));
    await first;
    const second = controller.check();
    expect(controller.getState()).toEqual({ kind: "checking", manual: false });
    last("check").resolve(null);
    await second;
    void controller.check({ manual: true });
    expect(controller.getState()).toEqual({ kind: "checking", manual: true });
  });

  it("ignores check requests while downloading, ready or restarting", async () => {
    const { controller, last, calls, update } = setup();
    void controller.check();
    last("check").resolve(update("0.2.0"));
    await settle();
    await controller.check({ manual: true });
    expect(controller.getState().kind).toBe("downloading");
    last("download").resolve();
    await settle();
    await controller.check({ manual: true });
    void controller.restart();
    await controller.check({ manual: true });
    expect(controller.getState()).toEqual({ kind: "restarting", version: "0.2.0" });
    expect(calls.filter((c) => c === "check")).toHaveLength(1);
  });
});

describe("UpdateController start", () => {
  it("checks at once and every four hours until stopped; a check under way runs on", async () => {
    vi.useFakeTimers();
    const { controller, last, calls } = setup();
    const stop = controller.start();
    expect(calls).toEqual(["check"]);
    last("check").resolve(null);
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL - 1);
    expect(calls).toEqual(["check"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toEqual(["check", "check"]);
    last("check").reject(new Error("offline"));
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL);
    expect(calls).toHaveLength(3);
    expect(controller.getState()).toEqual({ kind: "checking", manual: false });
    stop();
    last("check").resolve(null);
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL * 3);
    expect(calls).toHaveLength(3);
    expect(controller.getState()).toEqual({ kind: "current", manual: false });
  });

  it("a timed check replaces an earlier outcome but never a downloaded update", async () => {
    vi.useFakeTimers();
    const { controller, last, calls, update } = setup();
    const first = controller.check({ manual: true });
    last("check").resolve(null);
    await first;
    controller.start(1000);
    last("check").resolve(update("0.2.0"));
    await vi.advanceTimersByTimeAsync(0);
    last("download").resolve();
    await vi.advanceTimersByTimeAsync(5000);
    expect(calls).toEqual(["check", "check", "download"]);
    expect(controller.getState()).toEqual({ kind: "ready", version: "0.2.0", restartQueued: false });
  });
});

describe("UpdateController restart", () => {
  it("installs and relaunches at once when nothing holds it", async () => {
    const { controller, last, calls, reachReady } = setup();
    await reachReady();
    const done = controller.restart();
    expect(controller.getState()).toEqual({ kind: "restarting", version: "0.2.0" });
    last("install").resolve();
    await settle();
    expect(calls.slice(-2)).toEqual(["install", "relaunch"]);
    last("relaunch").resolve();
    await done;
  });

  it.each(["install", "relaunch"] as const)("a failed %s lands in error and offers no restart", async (step) => {
    const { controller, last, calls, reachReady } = setup();
    await reachReady();
    const done = controller.restart();
    if (step === "relaunch") {
      last("install").resolve();
      await settle();
    }
    last(step).reject(new Error(`${step} failed`));
    await done;
    expect(controller.getState()).toEqual({ kind: "error", manual: true, message: `${step} failed` });
    await controller.restart();
    expect(calls.filter((c) => c === step)).toHaveLength(1);
  });

  it("restart does nothing outside ready", async () => {
    const { controller, calls } = setup();
    await controller.restart();
    controller.cancelRestart();
    expect(calls).toEqual([]);
    expect(controller.getState()).toEqual({ kind: "idle" });
  });

  it("waits behind holds, installs when the last is released, and each release counts once", async () => {
    const { controller, calls, reachReady } = setup();
    const first = controller.hold();
    const second = controller.hold();
    await reachReady();
    await controller.restart();
    expect(controller.getState()).toEqual({ kind: "ready", version: "0.2.0", restartQueued: true });
    first();
    first();
    expect(controller.getState().kind).toBe("ready");
    expect(calls).not.toContain("install");
    second();
    expect(controller.getState()).toEqual({ kind: "restarting", version: "0.2.0" });
    expect(calls).toContain("install");
    second();
    expect(calls.filter((c) => c === "install")).toHaveLength(1);
  });

  it("cancelRestart keeps the update ready and a later release does not restart", async () => {
    const { controller, calls, reachReady } = setup();
    const release = controller.hold();
    await reachReady();
    await controller.restart();
    controller.cancelRestart();
    expect(controller.getState()).toEqual({ kind: "ready", version: "0.2.0", restartQueued: false });
    release();
    expect(controller.getState()).toEqual({ kind: "ready", version: "0.2.0", restartQueued: false });
    expect(calls).not.toContain("install");
  });

  it("a hold released before any restart was asked for installs nothing", async () => {
    const { controller, calls, reachReady } = setup();
    await reachReady();
    controller.hold()();
    expect(calls).not.toContain("install");
    void controller.restart();
    expect(calls).toContain("install");
  });
});
