import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { consumeRecordIntent, recordIntent, useRecordIntent } from "./meetingStores";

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
