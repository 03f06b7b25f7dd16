import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

type Answer = (args: unknown) => unknown;

/**
 * Loads the update screens fresh against a stand-in of the host's start-up script (or none: a plain
 * browser), so the page-wide controller and the bridge's one flag start afresh for each test.
 */
async function load(answers: Record<string, Answer> | null, platform = "linux") {
  const calls: { command: string; args?: unknown }[] = [];
  if (answers) {
    window.__VANTLE_HOST__ = {
      platform,
      invoke: async <T,>(command: string, args?: unknown) => {
        calls.push({ command, args });
        const answer = answers[command];
        if (!answer) throw "not allowed";
        return (await answer(args)) as T;
      },
      listen: async () => () => {},
    };
  }
  vi.resetModules();
  const [{ UpdateBanner }, { UpdateSection }, updates, { useRestartHold }] = await Promise.all([
    import("./UpdateBanner"),
    import("./UpdateSection"),
    import("../../desktop/updates/updates"),
    import("../../desktop/restartHold"),
  ]);

  function Checks() {
    updates.useUpdateChecks();
    return null;
  }
  /** A stand-in for the composer: its text holds the restart back. */
  function Draft() {
    const [text, setText] = useState("");
    useRestartHold(text.trim() !== "");
    return <input aria-label="Draft" value={text} onChange={(e) => setText(e.target.value)} />;
  }
  function Page({ withChecks = true }: { withChecks?: boolean }) {
    return (
      <>
        {withChecks && <Checks />}
        <UpdateBanner />
        <div role="menu">
          <UpdateSection />
        </div>
        <Draft />
      </>
    );
  }
  return { Page, UpdateBanner, controller: updates.updateController, calls };
}

/** A promise the test settles itself. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const foundUpdate = { rid: 7, version: "0.2.0", currentVersion: "0.1.4" };
const readyHost = (extra: Record<string, Answer> = {}): Record<string, Answer> => ({
  "plugin:app|version": () => "0.1.4",
  "plugin:updater|check": () => foundUpdate,
  "plugin:updater|download": () => null,
  "plugin:updater|install": () => null,
  "plugin:process|restart": () => new Promise(() => {}),
  ...extra,
});

afterEach(() => {
  cleanup();
  delete window.__VANTLE_HOST__;
  vi.restoreAllMocks();
});

describe("updates in a plain browser", () => {
  it("never checks, and the menu shows only the version", async () => {
    const { Page, controller } = await load(null);
    render(<Page />);
    expect(await screen.findByText("Vantle 0.1.4")).toBeInTheDocument();
    // The version line is the one item, one that only informs.
    expect(screen.getAllByRole("menuitem").map((item) => item.textContent)).toEqual(["Vantle 0.1.4"]);
    expect(screen.queryByRole("status")).toBeNull();
    expect(controller.getState()).toEqual({ kind: "idle" });
  });
});

describe("updates in the host", () => {
  it.each(["ios", "android"])("on %s no check runs and no update entry shows", async (platform) => {
    const { Page, calls } = await load(readyHost(), platform);
    render(<Page />);
    expect(await screen.findByText("Vantle 0.1.4")).toBeInTheDocument();
    await act(async () => {});
    expect(calls.map((c) => c.command)).toEqual(["plugin:app|version"]);
    // The version line is the one item, one that only informs.
    expect(screen.getAllByRole("menuitem").map((item) => item.textContent)).toEqual(["Vantle 0.1.4"]);
  });

  it("checks at mount with the time-out, downloads, and offers the restart in the banner and the menu", async () => {
    const { Page, calls } = await load(readyHost());
    render(<Page />);
    expect(await screen.findByRole("heading", { name: "Update ready" })).toBeInTheDocument();
    expect(screen.getByText("Restart Vantle to get version 0.2.0.")).toBeInTheDocument();
    expect(screen.getByRole("menuitem", { name: "Restart to update to 0.2.0" })).toBeInTheDocument();
    expect(screen.queryByRole("menuitem", { name: /Check for updates/ })).toBeNull();
    expect(calls).toEqual(
      expect.arrayContaining([
        { command: "plugin:updater|check", args: { timeout: 30000 } },
        { command: "plugin:updater|download", args: { rid: 7 } },
      ]),
    );
  });

  it("Later hides this banner for that version; the menu still restarts, which installs and relaunches", async () => {
    const { Page, calls, UpdateBanner } = await load(readyHost());
    render(
      <>
        <Page />
        <aside aria-label="other">
          <UpdateBanner />
        </aside>
      </>,
    );
    await screen.findAllByRole("heading", { name: "Update ready" });
    await userEvent.click(screen.getAllByRole("button", { name: "Later" })[0]);
    expect(screen.getAllByRole("heading", { name: "Update ready" })).toHaveLength(1);
    await userEvent.click(screen.getByRole("menuitem", { name: "Restart to update to 0.2.0" }));
    await waitFor(() => expect(calls.map((c) => c.command)).toContain("plugin:process|restart"));
    expect(calls.map((c) => c.command).slice(-2)).toEqual(["plugin:updater|install", "plugin:process|restart"]);
    expect(screen.getAllByRole("heading", { name: "Restarting Vantle" })).toHaveLength(2);
    expect(screen.getByRole("menuitem", { name: /Check for updates/ })).toHaveAttribute("aria-disabled", "true");
    expect(screen.getByText("Restarting")).toBeInTheDocument();
  });

  it("Later on one version does not hide a later version that becomes ready", async () => {
    const found = ["0.2.0", "0.3.0"];
    const { Page } = await load(
      readyHost({
        "plugin:updater|check": () => ({ ...foundUpdate, version: found.shift() }),
        "plugin:updater|install": () => Promise.reject("bad archive"),
      }),
    );
    render(<Page />);
    await screen.findByRole("heading", { name: "Update ready" });
    await userEvent.click(screen.getByRole("button", { name: "Later" }));
    expect(screen.queryByRole("heading", { name: "Update ready" })).toBeNull();
    // 0.2.0 does not install; the next check finds 0.3.0.
    await userEvent.click(screen.getByRole("menuitem", { name: "Restart to update to 0.2.0" }));
    await userEvent.click(await screen.findByRole("menuitem", { name: /Check for updates/ }));
    expect(await screen.findByRole("heading", { name: "Update ready" })).toBeInTheDocument();
    expect(screen.getByText("Restart Vantle to get version 0.3.0.")).toBeInTheDocument();
  });

  it("a restart waits while the draft holds text, and goes ahead once it is cleared", async () => {
    const { Page, calls } = await load(readyHost());
    render(<Page />);
    await screen.findByRole("heading", { name: "Update ready" });
    await userEvent.type(screen.getByLabelText("Draft"), "half a thought");
    await userEvent.click(screen.getByRole("button", { name: "Restart" }));
    expect(screen.getByRole("heading", { name: "Restarting once your message is sent" })).toBeInTheDocument();
    expect(screen.getByText("Send or clear what you are writing and Vantle restarts on its own.")).toBeInTheDocument();
    expect(calls.map((c) => c.command)).not.toContain("plugin:updater|install");
    await userEvent.clear(screen.getByLabelText("Draft"));
    await waitFor(() => expect(calls.map((c) => c.command)).toContain("plugin:process|restart"));
  });

  it("Not now keeps the update ready, and a later send does not restart", async () => {
    const { Page, calls } = await load(readyHost());
    render(<Page />);
    await screen.findByRole("heading", { name: "Update ready" });
    await userEvent.type(screen.getByLabelText("Draft"), "hello");
    await userEvent.click(screen.getByRole("button", { name: "Restart" }));
    await userEvent.click(screen.getByRole("button", { name: "Not now" }));
    await userEvent.clear(screen.getByLabelText("Draft"));
    await act(async () => {});
    expect(screen.getByRole("heading", { name: "Update ready" })).toBeInTheDocument();
    expect(calls.map((c) => c.command)).not.toContain("plugin:updater|install");
  });

  it("a manual check shows its progress and its outcome; the failure's own text is not shown", async () => {
    const checks: ReturnType<typeof deferred<unknown>>[] = [];
    const { Page } = await load(
      readyHost({
        "plugin:updater|check": () => {
          const d = deferred<unknown>();
          checks.push(d);
          return d.promise;
        },
      }),
    );
    render(<Page withChecks={false} />);
    const item = await screen.findByRole("menuitem", { name: /Check for updates/ });
    expect(screen.queryByRole("status")).toBeNull();
    await userEvent.click(item);
    expect(item).toHaveAttribute("aria-disabled", "true");
    expect(screen.getByRole("status")).toHaveTextContent("Checking for updates");
    await act(async () => checks[0].resolve(null));
    expect(item).toBeEnabled();
    expect(screen.getByRole("status")).toHaveTextContent("You have the latest version.");
    await userEvent.click(item);
    await act(async () => checks[1].reject("manifest refused: 502"));
    expect(screen.getByRole("status")).toHaveTextContent("Could not check for updates. Try again later.");
    expect(screen.queryByText(/502/)).toBeNull();
    expect(screen.queryByRole("heading")).toBeNull();
  });

  it("shows the download under way in the menu; a failed automatic check leaves no trace", async () => {
    const download = deferred<unknown>();
    const { Page, controller } = await load(readyHost({ "plugin:updater|download": () => download.promise }));
    render(<Page withChecks={false} />);
    await act(async () => void controller.check());
    expect(screen.getByRole("status")).toHaveTextContent("Downloading version 0.2.0");
    expect(screen.getByRole("menuitem", { name: /Check for updates/ })).toHaveAttribute("aria-disabled", "true");
    await act(async () => download.reject("connection reset"));
    expect(screen.queryByRole("status")).toBeNull();
    expect(controller.getState()).toEqual({ kind: "idle" });
  });

  it("an install that fails shows the check's error line and no restart", async () => {
    const { Page } = await load(readyHost({ "plugin:updater|install": () => Promise.reject("bad archive") }));
    render(<Page />);
    await userEvent.click(await screen.findByRole("button", { name: "Restart" }));
    expect(await screen.findByText("Could not check for updates. Try again later.")).toBeInTheDocument();
    expect(screen.queryByRole("heading")).toBeNull();
    expect(screen.getByRole("menuitem", { name: /Check for updates/ })).toBeEnabled();
  });
});

describe("updaterService", () => {
  it("refuses to install an update that was not downloaded", async () => {
    const { calls } = await load(readyHost());
    const { updaterService } = await import("../../desktop/updates/updaterService");
    const update = await updaterService.check();
    await expect(update?.install()).rejects.toThrow("Update.install called before Update.download");
    expect(calls.map((c) => c.command)).toEqual(["plugin:updater|check"]);
  });
});
