import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import {
  activeRecording,
  consumeRecordIntent,
  readMeetingNotice,
  recordIntent,
  replacePendingCounts,
  setMeetingNotice,
  useMeetingNotice,
  useRecordIntent,
} from "./meetingStores";

afterEach(() => recordIntent.clear());

describe("record intent", () => {
  it("is used up by the first consume only", () => {
    expect(consumeRecordIntent()).toBe(false);
    recordIntent.set();
    expect(recordIntent.read()).toBe(true);
    expect(consumeRecordIntent()).toBe(true);
    expect(recordIntent.read()).toBe(false);
    expect(consumeRecordIntent()).toBe(false);
  });

  it("tells subscribers of changes only, and the hook follows", () => {
    let calls = 0;
    const stop = recordIntent.subscribe(() => calls++);
    recordIntent.clear();
    expect(calls).toBe(0);

    const { result } = renderHook(() => useRecordIntent());
    expect(result.current).toBe(false);
    act(() => recordIntent.set());
    expect(result.current).toBe(true);
    expect(calls).toBe(1);
    act(() => void consumeRecordIntent());
    expect(result.current).toBe(false);
    expect(calls).toBe(2);

    stop();
    recordIntent.set();
    expect(calls).toBe(2);
  });
});

describe("meeting notices", () => {
  afterEach(() => {
    replacePendingCounts({});
    setMeetingNotice("m1", null);
  });

  it("set by a text, removed by null or an empty text; waiting counts replaced whole", () => {
    const { result } = renderHook(() => useMeetingNotice("m1"));
    expect(result.current).toEqual({ notice: null, pending: 0 });
    act(() => setMeetingNotice("m1", "Not sent."));
    act(() => replacePendingCounts({ m1: 2, m2: 5 }));
    expect(result.current).toEqual({ notice: "Not sent.", pending: 2 });
    act(() => setMeetingNotice("m1", ""));
    act(() => replacePendingCounts({ m2: 1 }));
    expect(result.current).toEqual({ notice: null, pending: 0 });
    expect(readMeetingNotice("m2").pending).toBe(1);
    act(() => setMeetingNotice("m1", "Again."));
    act(() => setMeetingNotice("m1", null));
    expect(result.current.notice).toBeNull();
  });

  it("the recording store tells of a different recording only", () => {
    let calls = 0;
    const stop = activeRecording.subscribe(() => calls++);
    activeRecording.set({ meetingId: "m1", startedAtMs: 5 });
    activeRecording.set({ meetingId: "m1", startedAtMs: 5 });
    activeRecording.set(null);
    stop();
    expect(calls).toBe(2);
    expect(activeRecording.read()).toBeNull();
  });
});
