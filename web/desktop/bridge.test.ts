import { afterEach, describe, expect, it, vi } from "vitest";
import * as browserBridge from "./bridge";

const { parseDeepLink, inviteTokenFromLink, userAgentLabel } = browserBridge;

type Invoked = { command: string; args?: unknown; options?: unknown };

/** A stand-in for the host's start-up script; the bridge must be loaded after it exists. */
async function hostBridge(answers: Record<string, (args: unknown) => unknown>, platform = "linux") {
  const calls: Invoked[] = [];
  const handlers = new Map<string, (e: { event: string; payload: unknown }) => void>();
  window.__VANTLE_HOST__ = {
    platform,
    invoke: async <T>(command: string, args?: unknown, options?: unknown) => {
      calls.push({ command, args, options });
      const answer = answers[command];
      if (!answer) throw "not allowed";
      return (await answer(args)) as T;
    },
    listen: async (event, handler) => {
      handlers.set(event, handler as never);
      return () => handlers.delete(event);
    },
  };
  vi.resetModules();
  const bridge = await import("./bridge");
  const emit = (event: string, payload: unknown) => handlers.get(event)?.({ event, payload });
  return { bridge, calls, emit, commands: () => calls.map((c) => c.command) };
}

afterEach(() => {
  delete window.__VANTLE_HOST__;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("parseDeepLink", () => {
  it.each<[string, unknown]>([
    ["vantle://invite/abc_D-9", { kind: "invite", token: "abc_D-9" }],
    ["vantle://invite/abc?x=1", { kind: "invite", token: "abc" }],
    ["vantle://invite/abc/more", { kind: "invite", token: "abc" }],
    ["vantle://invite/", null],
    ["  vantle://meetings/record/ \n", { kind: "record" }],
    ["vantle://meetings/record?source=tray", { kind: "record" }],
    ["vantle://meetings/record/now", null],
    ["VANTLE://meetings/record", null],
    ["vantle://Meetings/record", null],
    ["vantle://auth/slack?code=a1_b-2&error=denied", { kind: "slack", code: "a1_b-2" }],
    ["vantle://auth/slack?code=a%2Fb&error=access+denied", { kind: "slack", error: "access denied" }],
    ["vantle://auth/slack?code=a%2Fb", null],
    ["vantle://auth/slack", null],
    ["vantle://auth/slack?code=&error=", null],
    ["https://example.com/invite/abc", null],
    // Scheme and words in lower case only, and no other scheme.
    ["VANTLE://invite/x", null],
    ["vantle://INVITE/x", null],
    ["https://invite/x", null],
    ["https://meetings/record", null],
    ["https://auth/slack?code=abc", null],
    ["vantle://AUTH/slack?code=abc", null],
    ["xvantle://meetings/record", null],
  ])("%j", (link, intent) => expect(parseDeepLink(link)).toEqual(intent));

  it("inviteTokenFromLink takes only invite links", () => {
    expect([inviteTokenFromLink("vantle://invite/t1"), inviteTokenFromLink("vantle://meetings/record")]).toEqual([
      "t1",
      null,
    ]);
  });
});

describe("browser forms", () => {
  it("is not the native shell", () => expect(browserBridge.IN_NATIVE_SHELL).toBe(false));

  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "Mac"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "Windows PC"],
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)", "Mac"],
    ["Mozilla/5.0 (iPad; CPU OS 17_0)", "iPhone"],
    ["Mozilla/5.0 (Linux; Android 14)", "Android"],
    ["Mozilla/5.0 (X11; Linux x86_64)", "Browser"],
  ])("device label of %s", (ua, label) => expect(userAgentLabel(ua)).toBe(label));

  it("opens only http, https and mailto links in a new context", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    for (const url of [
      "HTTPS://A.TEST/x",
      "http://a.test",
      "mailto:a@b.c",
      "file:///etc/passwd",
      "javascript:alert(1)",
    ]) {
      await browserBridge.openInBrowser(url);
    }
    expect(open.mock.calls).toEqual([
      ["HTTPS://A.TEST/x", "_blank", "noopener,noreferrer"],
      ["http://a.test", "_blank", "noopener,noreferrer"],
      ["mailto:a@b.c", "_blank", "noopener,noreferrer"],
    ]);
  });

  it("keeps the token in session storage and answers web as platform", async () => {
    await browserBridge.tokenStore.set("tok");
    expect([sessionStorage.getItem("vek.dev.session"), await browserBridge.tokenStore.get()]).toEqual(["tok", "tok"]);
    await browserBridge.tokenStore.clear();
    expect(await browserBridge.tokenStore.get()).toBeNull();
    expect(await browserBridge.platformName()).toBe("web");
  });

  it("reads and applies the theme, treating unknown values as system", () => {
    localStorage.setItem("vek.theme", "sepia");
    expect(browserBridge.prefs.theme()).toBe("system");
    browserBridge.prefs.setTheme("dark");
    expect([browserBridge.prefs.theme(), document.documentElement.dataset.theme]).toEqual(["dark", "dark"]);
    browserBridge.prefs.setTheme("system");
    expect(document.documentElement.hasAttribute("data-theme")).toBe(false);
  });

  it("saves a download through a link, answers null and revokes the URL after 10 s", async () => {
    vi.useFakeTimers();
    const create = vi.fn(() => "blob:x");
    const revoke = vi.fn();
    Object.assign(URL, { createObjectURL: create, revokeObjectURL: revoke });
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      expect([this.download, this.isConnected]).toEqual(["a b.txt", true]);
    });
    expect(await browserBridge.saveDownload(new Blob(["x"]), "a b.txt")).toBeNull();
    expect(click).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(9_999);
    expect(revoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(revoke).toHaveBeenCalledWith("blob:x");
  });
});

describe("host forms", () => {
  it("keeps the token in the store file and saves after each change", async () => {
    const values = new Map<string, unknown>();
    const { bridge, commands, calls } = await hostBridge({
      "plugin:store|load": () => 7,
      "plugin:store|get": (a) => {
        const key = (a as { key: string }).key;
        return [values.get(key) ?? null, values.has(key)];
      },
      "plugin:store|set": (a) => void values.set((a as { key: string }).key, (a as { value: unknown }).value),
      "plugin:store|delete": (a) => values.delete((a as { key: string }).key),
      "plugin:store|save": () => null,
    });
    expect(bridge.IN_NATIVE_SHELL).toBe(true);
    expect(await bridge.tokenStore.get()).toBeNull();
    await bridge.tokenStore.set("tok");
    expect(await bridge.tokenStore.get()).toBe("tok");
    await bridge.tokenStore.clear();
    expect(await bridge.tokenStore.get()).toBeNull();
    expect(calls[0].args).toEqual({ path: "session.json", options: { autoSave: false, defaults: {} } });
    expect(commands().filter((c) => c !== "plugin:store|load")).toEqual([
      "plugin:store|get",
      "plugin:store|set",
      "plugin:store|save",
      "plugin:store|get",
      "plugin:store|delete",
      "plugin:store|save",
      "plugin:store|get",
    ]);
  });

  it("sends a download as raw bytes with the name encoded as a URI component", async () => {
    const { bridge, calls } = await hostBridge({
      save_download: () => ({ path: "/d/report (1).pdf", name: "report (1).pdf" }),
    });
    const saved = await bridge.saveDownload(new Blob([new Uint8Array([1, 2, 3])]), "report (1) é.pdf");
    expect(saved).toEqual({ path: "/d/report (1).pdf", name: "report (1).pdf" });
    expect(calls[0].args).toEqual(new Uint8Array([1, 2, 3]));
    expect(calls[0].options).toEqual({ headers: { "x-filename": "report%20(1)%20%C3%A9.pdf" } });
  });

  it("hands the launch link to listeners once per page, and later links as they come", async () => {
    const { bridge, emit, commands } = await hostBridge({
      "plugin:deep-link|get_current": () => ["vantle://meetings/record", "junk"],
    });
    const seen: unknown[] = [];
    bridge.deepLinkListeners.subscribe((i) => seen.push(i));
    const stop = await bridge.listenForDeepLinks();
    stop();
    await bridge.listenForDeepLinks(); // the app root mounting a second time
    emit("deep-link://new-url", ["vantle://invite/tok"]);
    expect(seen).toEqual([{ kind: "record" }, { kind: "invite", token: "tok" }]);
    expect(commands()).toEqual(["plugin:deep-link|get_current"]);
  });

  it.each([
    ["a known platform", "linux", "linux"],
    ["an unknown platform", "beos", "linux"],
  ])("platform name for %s", async (_n, platform, expected) => {
    const { bridge } = await hostBridge({}, platform);
    expect(await bridge.platformName()).toBe(expected);
  });

  it("falls back to the user agent when the host name is refused, and to the build version", async () => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (Windows NT 10.0)");
    const { bridge } = await hostBridge({});
    expect(await bridge.deviceName()).toBe("Windows PC");
    expect(await bridge.appVersion()).toBe("0.1.4");
  });

  it.each([
    [0, { label: "main" }],
    [3, { label: "main", value: 3 }],
  ])("badge count %i", async (count, args) => {
    const { bridge, calls } = await hostBridge({ "plugin:window|set_badge_count": () => null });
    await bridge.showApprovalBadge(count);
    expect(calls[0].args).toEqual(args);
  });

  it("asks for permission once; a refusal is not asked again", async () => {
    const { bridge, commands } = await hostBridge({
      "plugin:notification|is_permission_granted": () => false,
      "plugin:notification|request_permission": () => "denied",
    });
    await bridge.notifyUser("a", "b");
    await bridge.notifyUser("a", "b");
    expect(commands()).toEqual(["plugin:notification|is_permission_granted", "plugin:notification|request_permission"]);
  });

  it("parks click actions: focus drops them, the newest waits for focus, 60 s drops it", async () => {
    vi.useFakeTimers();
    const { bridge, calls } = await hostBridge({
      "plugin:notification|is_permission_granted": () => true,
      "plugin:notification|notify": () => null,
    });
    const hasFocus = vi.spyOn(document, "hasFocus").mockReturnValue(true);
    const actions = [vi.fn(), vi.fn(), vi.fn(), vi.fn()];
    await bridge.notifyUser("t0", "b0", actions[0]);
    window.dispatchEvent(new Event("focus"));
    hasFocus.mockReturnValue(false);
    await bridge.notifyUser("t1", "b1", actions[1]);
    await bridge.notifyUser("t2", "b2", actions[2]);
    window.dispatchEvent(new Event("focus"));
    window.dispatchEvent(new Event("focus"));
    await bridge.notifyUser("t3", "b3", actions[3]);
    vi.advanceTimersByTime(60_000);
    window.dispatchEvent(new Event("focus"));
    expect(actions.map((a) => a.mock.calls.length)).toEqual([0, 0, 1, 0]);
    expect(calls.filter((c) => c.command.endsWith("notify"))[0].args).toEqual({ options: { title: "t0", body: "b0" } });
  });
});
