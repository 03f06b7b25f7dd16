import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { createListeners, createPageStore, usePageStore } from "./pageStore";

describe("page store helper", () => {
  it("tells every listener of one emit even when one unsubscribes another meanwhile", () => {
    const listeners = createListeners<number>();
    const heard: string[] = [];
    const stopFirst = listeners.subscribe((n) => {
      heard.push(`first ${n}`);
      stopSecond();
    });
    const stopSecond = listeners.subscribe((n) => heard.push(`second ${n}`));
    listeners.emit(1);
    listeners.emit(2);
    stopFirst();
    listeners.emit(3);
    expect(heard).toEqual(["first 1", "second 1", "first 2"]);
  });

  it("re-renders on a new value only", () => {
    const store = createPageStore({ count: 0 });
    let renders = 0;
    const { result } = renderHook(() => {
      renders += 1;
      return usePageStore(store);
    });
    const same = store.read();
    act(() => store.write(same));
    expect(renders).toBe(1);
    act(() => store.write({ count: 1 }));
    expect([result.current, renders]).toEqual([{ count: 1 }, 2]);
  });
});
