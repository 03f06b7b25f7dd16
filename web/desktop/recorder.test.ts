import { afterEach, describe, expect, it, vi } from "vitest";
import { recorderFor, type Recorder } from "./recorder";
import { RecorderBridge } from "./recorderBridge";
import { StubRecorderBridge } from "./stubRecorderBridge";

type Handler = (e: { event: string; payload: unknown }) => void;

/** The host's page script as the bridge sees it: commands answered from a table, events sent by the test. */
function fakeHost(answers: Record<string, unknown> = {}, listenDelay = Promise.resolve()) {
  const calls: [string, unknown][] = [];
  const handlers = new Map<string, Set<Handler>>();
  const unlistened: string[] = [];
  window.__VANTLE_HOST__ = {
    platform: "linux",
    invoke: async <T>(command: string, args?: unknown) => {
      calls.push([command, args]);
      const answer = answers[command];
      if (answer instanceof Error) throw answer.message;
      return (answer ?? null) as T;
    },
    listen: async (event, handler) => {
      await listenDelay;
      const set = handlers.get(event) ?? new Set();
      set.add(handler as Handler);
      handlers.set(event, set);
      return () => {
        unlistened.push(event);
        set.delete(handler as Handler);
      };
    },
  };
  const emit = (event: string, payload: unknown) => handlers.get(event)?.forEach((h) => h({ event, payload }));
  const listening = (event: string) => handlers.get(event)?.size ?? 0;
  return { calls, emit, listening, unlistened };
}

afterEach(() => {
  delete window.__VANTLE_HOST__;
});

describe("RecorderBridge", () => {
  it("sends each method as the host's meeting command with its arguments", async () => {
    const host = fakeHost({ meeting_flush: 2, meeting_start: new Error("Recording works in the Mac app for now.") });
    const bridge = new RecorderBridge();
    const creds = { serverUrl: "https://svc.test", token: "tok", userId: "11" };
    await bridge.status();
    await bridge.requestPermission("screen");
    await bridge.openSettings("microphone");
    await expect(bridge.start("0f3A-9c", creds)).rejects.toBe("Recording works in the Mac app for now.");
    await bridge.stop();
    expect(await bridge.flush("m1")).toBe(2);
    await bridge.discard("m1");
    await bridge.signIn(creds);
    await bridge.signOut();
    expect(host.calls).toEqual([
      ["meeting_recorder_status", undefined],
      ["meeting_request_permission", { kind: "screen" }],
      ["meeting_open_settings", { kind: "microphone" }],
      ["meeting_start", { meetingId: "0f3A-9c", serverUrl: "https://svc.test", token: "tok", userId: "11" }],
      ["meeting_stop", undefined],
      ["meeting_flush", { meetingId: "m1" }],
      ["meeting_discard", { meetingId: "m1" }],
      ["meeting_uploads_sign_in", { serverUrl: "https://svc.test", token: "tok", userId: "11" }],
      ["meeting_uploads_sign_out", undefined],
    ]);
  });

  it("hands each event's payload to its callback", async () => {
    const host = fakeHost();
    const bridge = new RecorderBridge();
    const seen: unknown[] = [];
    bridge.onSegment((id, segment) => seen.push(["segment", id, segment]));
    bridge.onUploadError((outcome) => seen.push(["error", outcome.meeting_id, outcome.message]));
    bridge.onProblem((id, message) => seen.push(["problem", id, message]));
    bridge.onPending((pending) => seen.push(["pending", pending]));
    bridge.onUnsendable((unsendable) => seen.push(["unsendable", unsendable.user_id, unsendable.meetings]));
    await vi.waitFor(() => expect(host.listening("meeting-unsendable")).toBe(1));
    host.emit("meeting-segment", { meeting_id: "m1", segment: { sequence: 0 } });
    host.emit("meeting-segment", { meeting_id: "m1", segment: null });
    host.emit("meeting-segment", "garbage");
    host.emit("meeting-upload-error", {
      meeting_id: "m1",
      status: 422,
      code: "c",
      message: "Not read.",
      will_retry: false,
    });
    host.emit("meeting-recorder-problem", { meeting_id: "m2", message: "Stopped." });
    host.emit("meeting-pending", { m1: 2 });
    host.emit("meeting-unsendable", { server_url: "https://svc.test", user_id: "11", meetings: { m3: 1 } });
    host.emit("meeting-unsendable", { m3: 1 });
    expect(seen).toEqual([
      ["segment", "m1", { sequence: 0 }],
      ["segment", "m1", null],
      ["error", "m1", "Not read."],
      ["problem", "m2", "Stopped."],
      ["pending", { m1: 2 }],
      ["unsendable", "11", { m3: 1 }],
    ]);
  });

  it("an unsubscribe that comes before the listening is set up stops it as soon as it exists", async () => {
    let release = () => {};
    const host = fakeHost({}, new Promise<void>((resolve) => (release = resolve)));
    const seen: unknown[] = [];
    const stop = new RecorderBridge().onPending((p) => seen.push(p));
    expect(typeof stop).toBe("function");
    stop();
    release();
    await vi.waitFor(() => expect(host.unlistened).toEqual(["meeting-pending"]));
    host.emit("meeting-pending", { m1: 1 });
    expect(seen).toEqual([]);
    expect(host.listening("meeting-pending")).toBe(0);
  });
});

describe("StubRecorderBridge", () => {
  it("records nothing, reports nothing and refuses to start", async () => {
    const stub = new StubRecorderBridge();
    expect(await stub.status()).toEqual({ supported: false, microphone: "denied", screen: "denied", recording: null });
    expect(await stub.requestPermission("microphone")).toBe("denied");
    expect(await stub.flush()).toBe(0);
    await expect(stub.start()).rejects.toThrow("Recording works in the Vantle app for Mac.");
  });
});

describe("recorderFor", () => {
  it("gives each client one recorder: its own when it brings one, else the plain browser's", () => {
    const mine = new StubRecorderBridge();
    const owners: unknown[] = [];
    const client = {
      mockRecorder(this: unknown): Recorder {
        owners.push(this);
        return mine;
      },
    };
    expect(recorderFor(client)).toBe(mine);
    expect(recorderFor(client)).toBe(mine);
    expect(owners).toEqual([client]);

    const plain = {};
    expect(recorderFor(plain)).toBeInstanceOf(StubRecorderBridge);
    expect(recorderFor(plain)).toBe(recorderFor(plain));
    expect(recorderFor({})).not.toBe(recorderFor(plain));
  });
});
