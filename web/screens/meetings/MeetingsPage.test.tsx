import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SERVICE_URL } from "../../data/api";
import { ADA, BEN } from "../../data/testFixtures";
import { currentNav, resetNav } from "../../data/router";
import type { RecorderStatus } from "../../desktop/recorder";
import { activeRecording, recordIntent } from "../../desktop/meetingStores";
import { MeetingsPage } from "./MeetingsPage";
import {
  fakeRecorder,
  GRANTED,
  held,
  meeting,
  NOT_SUPPORTED,
  renderMeetings,
  WhileSignedIn,
  type Answer,
  type FakeRecorder,
  type Route,
} from "./testKit";
import { useRecorderSession } from "./useRecorderSession";

const LIST = "GET meetings";
const NOT_SUPPORTED_NOTE = "Recording works in the Vantle app for Mac. Meetings you record there show up here.";

function renderPage(routes: Record<string, Route> = {}, recorder: FakeRecorder = fakeRecorder()) {
  return { ...renderMeetings(<MeetingsPage />, { recorder, routes: { [LIST]: { body: [] }, ...routes } }), recorder };
}

/** A recorder whose permissions change as a real one's would: asked once, then granted. */
function grantingRecorder(start?: FakeRecorder["start"]) {
  const state: RecorderStatus = { supported: true, microphone: "prompt", screen: "denied", recording: null };
  const recorder = fakeRecorder({
    status: async () => ({ ...state }),
    requestPermission: async (kind) => {
      state[kind] = "granted";
      return "granted";
    },
    start,
  });
  return { recorder, state };
}

beforeEach(() => resetNav());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  activeRecording.set(null);
  recordIntent.clear();
});

describe("the list", () => {
  it("shows each meeting's title, day, length and status", async () => {
    const start = "2026-03-02T10:00:00.000Z";
    const after = (s: number) => new Date(Date.parse(start) + s * 1000).toISOString();
    renderPage({
      [LIST]: {
        body: [
          meeting({ id: "a", title: "   ", started_at: start, ended_at: after(20), status: "ready" }),
          meeting({ id: "b", title: "Planning", started_at: start, ended_at: after(90), status: "finishing" }),
          meeting({ id: "c", title: "Call", started_at: start, ended_at: null, status: "recording" }),
          meeting({ id: "d", title: "Review", started_at: start, ended_at: after(30 * 60), status: "failed" }),
        ],
      },
    });
    const list = await screen.findByRole("list", { name: "Meetings" });
    const rows = within(list).getAllByRole("button");
    expect(rows[0]).toHaveTextContent(/^Meeting, .+ at .+, .+, 1 min$/);
    expect(rows.map((r) => r.querySelector(".row-sub")?.textContent?.replace(/^.*, /, ""))).toEqual([
      "1 min",
      "2 min",
      expect.not.stringContaining("min"),
      "30 min",
    ]);
    expect(rows.map((r) => r.querySelector(".meeting-status")?.className ?? null)).toEqual([
      null,
      "meeting-status status-finishing",
      "meeting-status status-recording",
      "meeting-status status-failed",
    ]);
    expect(rows.slice(1).map((r) => r.querySelector(".meeting-status")?.textContent)).toEqual([
      "Writing notes",
      "Recording",
      "Notes failed",
    ]);
    fireEvent.click(rows[1]);
    expect(currentNav().view).toEqual({ name: "meeting", id: "b" });
  });

  it("a server without meetings gets the note alone; an empty list its own note", async () => {
    const gone = renderPage({ [LIST]: { status: 404, body: { error: "not_found" } } });
    expect(
      await screen.findByText("Meetings are not available on this server yet. Check back after it updates."),
    ).toBeInTheDocument();
    expect(screen.queryByText(/Vantle hears your microphone/)).toBeNull();
    gone.unmount();

    renderPage();
    expect(await screen.findByText(/^No meetings yet\./)).toBeInTheDocument();
    expect(await screen.findByText(NOT_SUPPORTED_NOTE)).toBeInTheDocument();
  });

  it("a list that did not load offers to try again", async () => {
    let answer: Route = { status: 500 };
    renderPage({ [LIST]: () => answer as never });
    // The list is asked once more by itself before it counts as failed.
    const retry = await screen.findByRole("button", { name: "Try again" });
    expect(retry.closest("p")).toHaveTextContent("Your meetings did not load. Try again");
    answer = { body: [meeting()] };
    fireEvent.click(retry);
    expect(await screen.findByRole("list", { name: "Meetings" })).toBeInTheDocument();
  });

  it("while this computer records, the recording takes the start form's place", async () => {
    activeRecording.set({ meetingId: "m7", startedAtMs: 1 });
    renderPage({}, fakeRecorder({ status: async () => GRANTED }));
    expect(await screen.findByText("A meeting is recording.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /Start recording/ })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Open it" }));
    expect(currentNav().view).toEqual({ name: "meeting", id: "m7" });
  });
});

describe("starting a recording", () => {
  it("walks through both permissions, then starts on a new meeting and opens it", async () => {
    const { recorder } = grantingRecorder();
    const { sentTo } = renderPage(
      { "POST meetings": (body) => ({ status: 201, body: { meeting: meeting({ id: "new1", ...(body as object) }) } }) },
      recorder,
    );
    fireEvent.click(await screen.findByRole("button", { name: /Start recording/ }));

    const card = await screen.findByRole("region", { name: "Permissions for recording" });
    const row = (name: string) => within(card).getByText(name).closest("li") as HTMLElement;
    // Screen recording refused before it was asked here: asking is still offered.
    expect(within(row("Computer sound")).getByRole("button")).toHaveTextContent("Allow");
    fireEvent.click(within(row("Microphone")).getByRole("button", { name: "Allow" }));
    expect(await within(row("Microphone")).findByText("Allowed")).toBeInTheDocument();
    fireEvent.click(within(row("Computer sound")).getByRole("button", { name: "Allow" }));

    const field = await screen.findByRole("textbox", { name: "Meeting name" });
    await userEvent.type(field, "   {Enter}");
    await waitFor(() => expect(currentNav().view).toEqual({ name: "meeting", id: "new1" }));
    expect(recorder.calls).toContain("requestPermission microphone");
    expect(recorder.calls).toContain("requestPermission screen");
    expect(recorder.calls.filter((c) => c.startsWith("start"))).toEqual([
      expect.stringMatching(/^start new1 \S+ tok 11$/),
    ]);
    const [created] = sentTo("POST", "meetings");
    expect(Object.keys(created.body as object)).toEqual(["started_at"]);
    expect(activeRecording.read()).toMatchObject({ meetingId: "new1" });
  });

  it("offers the system settings for a refused microphone, and for computer sound once asked here", async () => {
    const state: RecorderStatus = { supported: true, microphone: "denied", screen: "denied", recording: null };
    const recorder = fakeRecorder({ status: async () => ({ ...state }), requestPermission: async () => "denied" });
    renderPage({}, recorder);
    fireEvent.click(await screen.findByRole("button", { name: /Start recording/ }));
    const card = await screen.findByRole("region", { name: "Permissions for recording" });
    const [mic, sound] = within(card).getAllByRole("listitem");
    fireEvent.click(within(mic).getByRole("button", { name: "Open System Settings" }));
    fireEvent.click(within(sound).getByRole("button", { name: "Allow" }));
    expect(await within(sound).findByRole("button", { name: "Open System Settings" })).toBeInTheDocument();
    expect(within(card).getByText(/quit and reopen Vantle/)).toBeInTheDocument();
    expect(recorder.calls).toContain("openSettings microphone");

    fireEvent.click(within(card).getByRole("button", { name: "Not now" }));
    expect(screen.getByRole("button", { name: /Start recording/ })).toBeInTheDocument();
  });

  it("deletes the new meeting when the recorder does not start, and shows the recorder's answer", async () => {
    const recorder = fakeRecorder({
      status: async () => GRANTED,
      start: async () => {
        throw "Recording works in the Mac app for now.";
      },
    });
    const { sentTo } = renderPage(
      {
        "POST meetings": { status: 201, body: { meeting: meeting({ id: "new2" }) } },
        "DELETE meetings/new2": { status: 204 },
      },
      recorder,
    );
    await userEvent.type(await screen.findByRole("textbox", { name: "Meeting name" }), " Standup {Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent("Recording works in the Mac app for now.");
    expect((sentTo("POST", "meetings")[0].body as { title: string }).title).toBe("Standup");
    expect(sentTo("DELETE", "meetings/new2")).toHaveLength(1);
    expect(activeRecording.read()).toBeNull();
    expect(currentNav().view.name).not.toBe("meeting");
  });
  it("keeps a meeting the recorder started on when the status asked afterwards does not answer", async () => {
    let asked = 0;
    const recorder = fakeRecorder({
      status: async () => {
        asked += 1;
        if (asked > 1) throw "The host did not answer.";
        return GRANTED;
      },
    });
    const { sentTo } = renderPage(
      { "POST meetings": { status: 201, body: { meeting: meeting({ id: "new3" }) } } },
      recorder,
    );
    const before = Date.now();
    fireEvent.click(await screen.findByRole("button", { name: /Start recording/ }));
    await waitFor(() => expect(currentNav().view).toEqual({ name: "meeting", id: "new3" }));
    expect(sentTo("DELETE", "meetings/new3")).toHaveLength(0);
    expect(activeRecording.read()?.startedAtMs).toBeGreaterThanOrEqual(before);
  });
});

describe("a start that a sign-out overtakes", () => {
  const START_NEW4 = `start new4 ${SERVICE_URL} tok 11`;
  it.each([
    // Made on the service but not recorded on: it goes again, with the session that made it.
    { what: "the new meeting's answer", heldAt: "service", calls: [], deleted: ["Bearer tok"] },
    // Started for the user who is leaving: stopped again.
    { what: "the recorder's start", heldAt: "recorder", calls: [START_NEW4, "stop"], deleted: [] },
  ] as const)(
    "$what leaves nothing recording for the user who left and opens nothing",
    async ({ heldAt, calls, deleted }) => {
      const created = held<Answer>();
      const started = held<void>();
      const recorder = fakeRecorder({
        status: async () => GRANTED,
        start: heldAt === "recorder" ? () => started.promise : undefined,
      });
      const answer = { status: 201, body: { meeting: meeting({ id: "new4" }) } };
      const { sent, sentTo, switchToBen } = renderMeetings(
        <WhileSignedIn>
          <MeetingsPage />
        </WhileSignedIn>,
        {
          recorder,
          routes: {
            [LIST]: { body: [] },
            "POST meetings": () => (heldAt === "service" ? created.promise : answer),
            "DELETE meetings/new4": { status: 204 },
            "DELETE session": { status: 204 },
          },
        },
      );
      fireEvent.click(await screen.findByRole("button", { name: /Start recording/ }));
      await waitFor(() => expect(sentTo("POST", "meetings")).toHaveLength(1));
      if (heldAt === "recorder") await waitFor(() => expect(recorder.calls).toContain(START_NEW4));
      const switching = switchToBen();
      if (heldAt === "service") created.resolve(answer);
      else started.resolve();
      await switching;
      await screen.findByRole("button", { name: /Start recording/ });

      expect(recorder.calls.filter((c) => c !== "status")).toEqual(calls);
      const signedOutAt = sent.findIndex((s) => s.method === "DELETE" && s.path === "session");
      const gone = sent.filter((s) => s.method === "DELETE" && s.path === "meetings/new4");
      expect(gone.map((s) => s.auth)).toEqual(deleted);
      if (gone.length) expect(sent.indexOf(gone[0])).toBeLessThan(signedOutAt);
      expect(activeRecording.read()).toBeNull();
      expect(currentNav().view.name).not.toBe("meeting");
    },
  );
});

describe("a record link", () => {
  it("makes the form ready with the start button focused, after the permissions when they are missing", async () => {
    const { recorder } = grantingRecorder();
    recordIntent.set();
    renderPage({}, recorder);
    const card = await screen.findByRole("region", { name: "Permissions for recording" });
    expect(recordIntent.read()).toBe(false);
    for (const button of within(card).getAllByRole("button", { name: "Allow" })) fireEvent.click(button);
    const start = await screen.findByRole("button", { name: /Start recording/ });
    expect(screen.getByText("Ready when you are. Press Start recording to record.")).toBeInTheDocument();
    await waitFor(() => expect(start).toHaveFocus());
  });

  it("is used up and changes nothing where recording is not supported", async () => {
    const recorder = fakeRecorder({ status: async () => NOT_SUPPORTED });
    recordIntent.set();
    renderPage({}, recorder);
    expect(await screen.findByText(NOT_SUPPORTED_NOTE)).toBeInTheDocument();
    // Used up by the effect after the render that shows the note, which findBy may see first.
    await waitFor(() => expect(recordIntent.read()).toBe(false));
    expect(screen.queryByText(/Ready when you are/)).toBeNull();
  });

  it("asks the recorder again when the window comes back, so a permission turned on elsewhere shows", async () => {
    const state: RecorderStatus = { supported: true, microphone: "granted", screen: "denied", recording: null };
    renderPage({}, fakeRecorder({ status: async () => ({ ...state }) }));
    fireEvent.click(await screen.findByRole("button", { name: /Start recording/ }));
    await screen.findByRole("region", { name: "Permissions for recording" });
    state.screen = "granted";
    act(() => void window.dispatchEvent(new Event("focus")));
    expect(await screen.findByRole("button", { name: /Start recording/ })).toBeInTheDocument();
  });
});

describe("audio the service refused to this user", () => {
  function Shell() {
    useRecorderSession();
    return <MeetingsPage />;
  }

  it("shows how much there is, keeps it until discarded in two steps, and is the signed-in user's alone", async () => {
    const recorder = fakeRecorder();
    const { switchToBen } = renderMeetings(
      <WhileSignedIn>
        <Shell />
      </WhileSignedIn>,
      { recorder, routes: { [LIST]: { body: [] } } },
    );
    await waitFor(() => expect(recorder.listeners()).toBe(5));
    const refused = (meetings: Record<string, number>, user_id = String(ADA.id)) => ({
      server_url: SERVICE_URL,
      user_id,
      meetings,
    });
    // Told of Ada's, then of someone else's, which is not hers to see.
    act(() => recorder.emitUnsendable(refused({ x1: 2, y1: 1 })));
    act(() => recorder.emitUnsendable(refused({ b1: 4 }, String(BEN.id))));
    const text =
      "3 minutes of audio on this computer belong to no meeting of yours, so they were not sent. They stay here in case whoever recorded them signs in.";
    const note = await screen.findByText(text);
    fireEvent.click(within(note.parentElement!).getByRole("button", { name: "Discard" }));
    fireEvent.click(screen.getByRole("button", { name: "Keep it" }));
    expect(recorder.calls.filter((c) => c.startsWith("discard"))).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Discard" }));
    fireEvent.click(screen.getByRole("button", { name: "Discard for good" }));
    await waitFor(() => expect(screen.queryByText(text)).toBeNull());
    expect(recorder.calls.filter((c) => c.startsWith("discard"))).toEqual(["discard x1", "discard y1"]);

    act(() => recorder.emitUnsendable(refused({ z1: 1 })));
    expect(await screen.findByText(/^1 minute of audio on this computer belongs to no meeting/)).toBeInTheDocument();
    await switchToBen();
    await waitFor(() => expect(recorder.listeners()).toBe(5));
    expect(screen.queryByText(/of audio on this computer/)).toBeNull();
  });
});
