import { afterEach, describe, expect, it, vi } from "vitest";
import { loadPlatform, type VantleHost } from "./index";

function fakeHost(): VantleHost & { invoke: ReturnType<typeof vi.fn> } {
  return {
    platform: "linux",
    invoke: vi.fn(() => Promise.resolve(null)),
    listen: vi.fn(() => Promise.resolve(() => {})),
  } as VantleHost & { invoke: ReturnType<typeof vi.fn> };
}

afterEach(() => {
  delete window.__VANTLE_HOST__;
});

describe("platform service modules", () => {
  it("are not loaded outside the desktop host", async () => {
    await expect(loadPlatform("store")).rejects.toThrow("The desktop host is not available.");
  });

  it("send each service command with its bridge name and arguments", async () => {
    const host = fakeHost();
    window.__VANTLE_HOST__ = host;
    const cases: [() => Promise<unknown>, string, unknown][] = [
      [
        async () => (await loadPlatform("store")).load("session.json", { autoSave: false, defaults: {} }),
        "plugin:store|load",
        { path: "session.json", options: { autoSave: false, defaults: {} } },
      ],
      [
        async () => (await loadPlatform("store")).get(3, "session_token"),
        "plugin:store|get",
        { rid: 3, key: "session_token" },
      ],
      [
        async () => (await loadPlatform("store")).remove(3, "session_token"),
        "plugin:store|delete",
        { rid: 3, key: "session_token" },
      ],
      [
        async () => (await loadPlatform("opener")).openUrl("https://example.com"),
        "plugin:opener|open_url",
        { url: "https://example.com" },
      ],
      [
        async () => (await loadPlatform("opener")).revealItemInDir("/tmp/a.txt"),
        "plugin:opener|reveal_item_in_dir",
        { paths: ["/tmp/a.txt"] },
      ],
      [
        async () => (await loadPlatform("window")).setBadgeCount("main", 3),
        "plugin:window|set_badge_count",
        { label: "main", value: 3 },
      ],
      [
        async () => (await loadPlatform("window")).setBadgeCount("main"),
        "plugin:window|set_badge_count",
        { label: "main" },
      ],
      [
        async () => (await loadPlatform("notification")).sendNotification({ title: "T", body: "B" }),
        "plugin:notification|notify",
        { options: { title: "T", body: "B" } },
      ],
      [
        async () => (await loadPlatform("updater")).check({ timeout: 30000 }),
        "plugin:updater|check",
        { timeout: 30000 },
      ],
      [async () => (await loadPlatform("process")).relaunch(), "plugin:process|restart", undefined],
      [async () => (await loadPlatform("app")).getVersion(), "plugin:app|version", undefined],
      [async () => (await loadPlatform("deep-link")).getCurrent(), "plugin:deep-link|get_current", undefined],
    ];
    for (const [call, command, args] of cases) {
      host.invoke.mockClear();
      await call();
      expect(host.invoke).toHaveBeenCalledTimes(1);
      expect(host.invoke.mock.calls[0]![0]).toBe(command);
      expect(host.invoke.mock.calls[0]![1]).toEqual(args);
    }
  });

  it("take the platform name from the host's start-up data and deep links from their event", async () => {
    const host = fakeHost();
    let handler: ((event: { event: string; payload: unknown }) => void) | undefined;
    host.listen = vi.fn((_event: string, h: (event: { event: string; payload: unknown }) => void) => {
      handler = h;
      return Promise.resolve(() => {});
    }) as VantleHost["listen"];
    window.__VANTLE_HOST__ = host;
    expect((await loadPlatform("os")).platform()).toBe("linux");
    const urls: string[][] = [];
    await (await loadPlatform("deep-link")).onOpenUrl((u) => urls.push(u));
    expect(host.listen).toHaveBeenCalledWith("deep-link://new-url", expect.any(Function));
    handler!({ event: "deep-link://new-url", payload: ["vantle://meetings/record"] });
    handler!({ event: "deep-link://new-url", payload: null });
    expect(urls).toEqual([["vantle://meetings/record"], []]);
  });
});
