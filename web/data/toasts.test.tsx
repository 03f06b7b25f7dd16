import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "./api";

const bridge = vi.hoisted(() => ({
  saveDownload: vi.fn(),
  revealInFolder: vi.fn(async () => {}),
}));
vi.mock("../desktop/bridge", () => ({ ...bridge, IS_MAC: false }));

// The stores are page-wide: every test gets fresh modules.
async function load() {
  vi.resetModules();
  const toasts = await import("./toasts");
  const downloads = await import("./downloads");
  const seen = renderHook(() => toasts.useToasts());
  return { ...toasts, ...downloads, seen: () => seen.result.current };
}

beforeEach(() => {
  vi.useFakeTimers();
  bridge.saveDownload.mockReset();
  bridge.revealInFolder.mockClear();
});
afterEach(() => vi.useRealTimers());

describe("toasts", () => {
  it("keeps the newest three; the pushed-out toast's timer later removes nothing", async () => {
    const t = await load();
    let ids: number[] = [];
    act(() => void (ids = [1, 2, 3, 4].map((n) => t.showToast({ tone: "ok", text: `t${n}` }))));
    expect(ids).toEqual([1, 2, 3, 4]);
    expect(t.seen().map((x) => x.text)).toEqual(["t2", "t3", "t4"]);
    act(() => void t.showToast({ tone: "ok", text: "late" }, 60_000));
    act(() => vi.advanceTimersByTime(6_000));
    expect(t.seen().map((x) => x.text)).toEqual(["late"]);
  });

  it.each([
    ["ok", 6_000],
    ["error", 8_000],
  ] as const)("a %s toast stays %i ms", async (tone, ms) => {
    const t = await load();
    act(() => void t.showToast({ tone, text: "x" }));
    act(() => vi.advanceTimersByTime(ms - 1));
    expect(t.seen()).toHaveLength(1);
    act(() => vi.advanceTimersByTime(1));
    expect(t.seen()).toHaveLength(0);
  });
});

describe("clearToasts", () => {
  it("ends every toast and its timer", async () => {
    const t = await load();
    act(() => void ["a", "b"].forEach((text) => t.showToast({ tone: "ok", text })));
    expect(vi.getTimerCount()).toBe(2);
    act(() => t.clearToasts());
    expect([t.seen(), vi.getTimerCount()]).toEqual([[], 0]);
  });
});

describe("downloadAndSave", () => {
  const bytes = async () => new Blob(["x"]);

  it("reports the saved name with an action that reveals the file", async () => {
    const t = await load();
    bridge.saveDownload.mockResolvedValue({ path: "/home/a/Downloads/report 2.pdf", name: "report 2.pdf" });
    await act(() => t.downloadAndSave("report.pdf", bytes));
    const [toast] = t.seen();
    expect(toast).toMatchObject({ tone: "ok", text: "Saved report 2.pdf to Downloads" });
    expect(toast.action?.label).toBe("Show in folder");
    toast.action?.run();
    expect(bridge.revealInFolder).toHaveBeenCalledWith("/home/a/Downloads/report 2.pdf");
  });

  it("shows nothing when the browser downloaded the file itself", async () => {
    const t = await load();
    bridge.saveDownload.mockResolvedValue(null);
    await act(() => t.downloadAndSave("a.txt", bytes));
    expect(t.seen()).toEqual([]);
  });

  it.each([
    [
      "the fetch fails",
      () => Promise.reject(new ApiError(404, "download_failed", "That file could not be downloaded.")),
      null,
    ],
    ["the saver fails", bytes, "too many files with this name"],
  ])("names the asked-for file, never the failure's text, when %s", async (_what, fetchFile, saverError) => {
    const t = await load();
    if (saverError) bridge.saveDownload.mockRejectedValue(saverError);
    await act(() => t.downloadAndSave("data.csv", fetchFile));
    expect(t.seen().map(({ tone, text }) => ({ tone, text }))).toEqual([
      { tone: "error", text: "Could not save data.csv. Try again." },
    ]);
  });
});

describe("useDownloads", () => {
  it("marks a key busy while it runs and ignores a second start of it", async () => {
    const t = await load();
    let finish: (blob: Blob) => void = () => {};
    const fetchFile = vi.fn(() => new Promise<Blob>((resolve) => (finish = resolve)));
    bridge.saveDownload.mockResolvedValue(null);
    const { result } = renderHook(() => t.useDownloads());
    act(() => {
      result.current.start("7", "a.csv", fetchFile);
      result.current.start("7", "a.csv", fetchFile);
    });
    expect(fetchFile).toHaveBeenCalledTimes(1);
    expect(result.current.busy("7")).toBe(true);
    expect(result.current.busy("8")).toBe(false);
    await act(async () => finish(new Blob(["x"])));
    expect(result.current.busy("7")).toBe(false);
  });
});
