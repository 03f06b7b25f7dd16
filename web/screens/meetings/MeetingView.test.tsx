import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { queryKeys } from "../../data/queryKeys";
import { currentNav, resetNav } from "../../data/router";
import type { MeetingDetail } from "../../data/types";
import { activeRecording, replacePendingCounts, setMeetingNotice } from "../../desktop/meetingStores";
import { MeetingView } from "./MeetingView";
import { END_FLUSH_WAIT_MS } from "./useEndMeeting";
import { NOTES_SAVE_DELAY_MS, NOTES_SAVE_WAIT_MS } from "./useMeetingNotes";
import {
  actionItem,
  detail,
  fakeRecorder,
  held,
  renderMeetings,
  segment,
  WhileSignedIn,
  type Answer,
  type Route,
  type Sent,
} from "./testKit";

const GET = "GET meetings/m1";
const FINISH = "POST meetings/m1/finish";
const PATCH = "PATCH meetings/m1";

function renderView(routes: Record<string, Route>, recorder = fakeRecorder()) {
  const app = renderMeetings(<MeetingView id="m1" />, { recorder, routes: { [GET]: { body: detail() }, ...routes } });
  return { ...app, recorder };
}

const endButton = () => screen.getByRole("button", { name: "End meeting" });
/** As the service answers a notes save: with the meeting holding what it was sent. */
const keptAsSent = (body: unknown): Answer => ({ body: { meeting: { ...detail().meeting, ...(body as object) } } });

beforeEach(() => resetNav());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  activeRecording.set(null);
  replacePendingCounts({});
  setMeetingNotice("m1", null);
});

describe("ending a meeting", () => {
  it("has the host upload what is left first, saying so, and closes the meeting once it is up", async () => {
    const order: string[] = [];
    const flushed = held<number>();
    activeRecording.set({ meetingId: "m1", startedAtMs: Date.now() });
    const { recorder, sentTo, queryClient } = renderView(
      {
        [FINISH]: () => {
          order.push("finish");
          return { status: 204 };
        },
      },
      fakeRecorder({
        flush: () => {
          order.push("flush");
          return flushed.promise;
        },
      }),
    );
    fireEvent.click(await screen.findByRole("button", { name: "End meeting" }));

    const waiting = await screen.findByText("Sending the last minutes of audio. The meeting ends once they are up.");
    expect(waiting.closest("[role=status]")).not.toBeNull();
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(order).toEqual(["flush"]);
    expect(endButton()).toHaveAttribute("aria-busy", "true");
    await act(async () => flushed.resolve(0));

    await screen.findByText(/Vek is writing your notes/);
    expect(order).toEqual(["flush", "finish"]);
    expect(recorder.calls.filter((c) => c !== "status")).toEqual(["stop", "flush m1"]);
    expect(activeRecording.read()).toBeNull();
    const [finish] = sentTo("POST", "meetings/m1/finish");
    expect(Date.parse((finish.body as { ended_at: string }).ended_at)).not.toBeNaN();
    expect(queryClient.getQueryData<MeetingDetail>(queryKeys.meeting("m1"))?.meeting.status).toBe("finishing");
  });

  it("closes the meeting without the last minutes once they took too long, and a sign-out still waits for them", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const flushed = held<number>();
    const { sentTo, startSignOut } = renderView(
      { [FINISH]: { status: 204 }, "DELETE session": { status: 204 } },
      fakeRecorder({ flush: () => flushed.promise }),
    );
    fireEvent.click(await screen.findByRole("button", { name: "End meeting" }));
    await screen.findByText("Sending the last minutes of audio. The meeting ends once they are up.");
    await act(() => vi.advanceTimersByTimeAsync(END_FLUSH_WAIT_MS - 1_000));
    expect(sentTo("POST", "meetings/m1/finish")).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    await screen.findByText(/Vek is writing your notes/);
    expect(sentTo("POST", "meetings/m1/finish")).toHaveLength(1);

    // The minutes still on their way go with this session's token before the service forgets it.
    let signedOut = false;
    await act(async () => {
      void startSignOut().then(() => (signedOut = true));
      await vi.advanceTimersByTimeAsync(1_000);
    });
    expect(signedOut).toBe(false);
    expect(sentTo("DELETE", "session")).toHaveLength(0);
    await act(async () => flushed.resolve(0));
    await waitFor(() => expect(signedOut).toBe(true));
    expect(sentTo("DELETE", "session")).toHaveLength(1);
  });

  it("ends the meeting when the flush fails", async () => {
    const { sentTo } = renderView(
      { [FINISH]: { status: 204 } },
      fakeRecorder({ flush: () => Promise.reject("The uploader stopped.") }),
    );
    fireEvent.click(await screen.findByRole("button", { name: "End meeting" }));
    await screen.findByText(/Vek is writing your notes/);
    expect(sentTo("POST", "meetings/m1/finish")).toHaveLength(1);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("leaves the recorder alone when this computer does not record the meeting", async () => {
    activeRecording.set({ meetingId: "other", startedAtMs: 5 });
    const { recorder } = renderView({ [FINISH]: { status: 204 } });
    expect(await screen.findByText(/This meeting is not recording on this computer/)).toBeInTheDocument();
    expect(screen.queryByRole("timer")).toBeNull();
    fireEvent.click(endButton());
    await screen.findByText(/Vek is writing your notes/);
    expect(recorder.calls).not.toContain("stop");
    expect(recorder.calls).toContain("flush m1");
    expect(activeRecording.read()).toEqual({ meetingId: "other", startedAtMs: 5 });
  });

  it("shows why the meeting did not end and stays live", async () => {
    renderView({ [FINISH]: { status: 500, body: { error: "down", message: "The service is down." } } });
    fireEvent.click(await screen.findByRole("button", { name: "End meeting" }));
    expect(await screen.findByText("The service is down.")).toHaveAttribute("role", "alert");
    expect(screen.getByRole("region", { name: "Meeting in progress" })).toBeInTheDocument();
    expect(endButton()).toBeEnabled();
  });
});

describe("the live view", () => {
  it("shows the timer, the waiting minutes, the notice, and the consent reminder until Got it", async () => {
    activeRecording.set({ meetingId: "m1", startedAtMs: Date.now() - 65_000 });
    replacePendingCounts({ m1: 3 });
    setMeetingNotice("m1", "This minute could not be read.");
    const first = renderView({});
    expect(await screen.findByRole("timer", { name: "Time recorded" })).toHaveTextContent("1:05");
    expect(screen.getByText("3 minutes of audio are waiting to upload.")).toBeInTheDocument();
    expect(screen.getByText("The transcript shows up here about a minute after people speak.")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("This minute could not be read.");
    fireEvent.click(screen.getByRole("button", { name: "Got it" }));
    expect(screen.queryByText("Let everyone know you're taking notes.")).toBeNull();

    // Dismissed for this meeting as long as the page lives.
    first.unmount();
    renderView({});
    await screen.findByRole("timer");
    expect(screen.queryByText("Let everyone know you're taking notes.")).toBeNull();
  });
});

describe("renaming", () => {
  it("shows a failed rename, keeps the typed name, and tries again when the field is left again", async () => {
    let fail = true;
    const { sentTo, queryClient } = renderView({
      [PATCH]: (body) =>
        fail
          ? { status: 500, body: { error: "down", message: "The name did not save." } }
          : { body: { meeting: { ...detail().meeting, title: (body as { title: string }).title } } },
    });
    const field = await screen.findByRole("textbox", { name: "Meeting name" });
    await userEvent.clear(field);
    await userEvent.type(field, "  Launch plan {Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent("The name did not save.");
    expect(field).toHaveValue("  Launch plan ");
    expect(sentTo("PATCH", "meetings/m1").map((s) => s.body)).toEqual([{ title: "Launch plan" }]);

    fail = false;
    fireEvent.focus(field);
    fireEvent.blur(field);
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    expect(sentTo("PATCH", "meetings/m1")).toHaveLength(2);
    expect(queryClient.getQueryData<MeetingDetail>(queryKeys.meeting("m1"))?.meeting.title).toBe("Launch plan");
    fireEvent.blur(field);
    expect(sentTo("PATCH", "meetings/m1")).toHaveLength(2);
  });

  it("sends nothing for the same name with other blanks around it", async () => {
    const { sentTo } = renderView({});
    const field = await screen.findByRole("textbox", { name: "Meeting name" });
    fireEvent.change(field, { target: { value: "  Design review " } });
    fireEvent.blur(field);
    expect(sentTo("PATCH", "meetings/m1")).toHaveLength(0);
  });
});

describe("notes", () => {
  const notesField = () => screen.findByRole("textbox", { name: "Your notes" });
  const mark = () => document.querySelector(".save-state")!.textContent;
  /** "Budget", and once its save went, "Budget, and hiring", whose timer then runs out too. */
  async function typeTwice() {
    const field = await notesField();
    fireEvent.change(field, { target: { value: "Budget" } });
    await act(() => vi.advanceTimersByTimeAsync(NOTES_SAVE_DELAY_MS));
    fireEvent.change(field, { target: { value: "Budget, and hiring" } });
    await act(() => vi.advanceTimersByTimeAsync(NOTES_SAVE_DELAY_MS));
  }

  it("saves a moment after the last change, and sends nothing when the text came back to what was saved", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { sentTo } = renderView({
      [PATCH]: keptAsSent,
    });
    const field = await notesField();
    fireEvent.change(field, { target: { value: "a" } });
    expect(screen.getByText("Saving")).toBeInTheDocument();
    fireEvent.change(field, { target: { value: "" } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1_300);
    });
    expect(screen.getByText("Saved")).toBeInTheDocument();
    expect(sentTo("PATCH", "meetings/m1")).toHaveLength(0);

    fireEvent.change(field, { target: { value: "Ask about the budget" } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1_100);
    });
    expect(sentTo("PATCH", "meetings/m1")).toHaveLength(0);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(200);
    });
    await waitFor(() => expect(screen.getByText("Saved")).toBeInTheDocument());
    expect(sentTo("PATCH", "meetings/m1").map((s) => s.body)).toEqual([{ user_notes: "Ask about the budget" }]);
  });

  it("an answer to a save that comes after a newer change keeps the mark at Saving until that change is saved", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const saves: { body: unknown; answer: ReturnType<typeof held<Answer>> }[] = [];
    const { queryClient } = renderView({
      [PATCH]: (body) => {
        const answer = held<Answer>();
        saves.push({ body, answer });
        return answer.promise;
      },
    });
    const taken = (notes: string) => ({ body: { meeting: { ...detail().meeting, user_notes: notes } } });
    const cachedNotes = () => queryClient.getQueryData<MeetingDetail>(queryKeys.meeting("m1"))?.meeting.user_notes;
    const field = await notesField();

    fireEvent.change(field, { target: { value: "Budget" } });
    await act(() => vi.advanceTimersByTimeAsync(NOTES_SAVE_DELAY_MS));
    await waitFor(() => expect(saves).toHaveLength(1));
    fireEvent.change(field, { target: { value: "Budget, and hiring" } });
    await act(async () => saves[0].answer.resolve(taken("Budget")));
    await waitFor(() => expect(cachedNotes()).toBe("Budget"));
    expect(screen.getByText("Saving")).toBeInTheDocument();

    await act(() => vi.advanceTimersByTimeAsync(NOTES_SAVE_DELAY_MS));
    await waitFor(() => expect(saves).toHaveLength(2));
    expect(saves.map((s) => s.body)).toEqual([{ user_notes: "Budget" }, { user_notes: "Budget, and hiring" }]);
    expect(screen.getByText("Saving")).toBeInTheDocument();
    await act(async () => saves[1].answer.resolve(taken("Budget, and hiring")));
    expect(await screen.findByText("Saved")).toBeInTheDocument();
  });

  it("saves one at a time: with the first answered late, the service ends with the last text, and only then Saved", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    // The service stores what it was sent as it answers; the first save is answered after 4 s.
    let stored: string | null = null;
    let open = 0;
    let mostOpen = 0;
    renderView({
      [PATCH]: async (body) => {
        const first = mostOpen === 0;
        open += 1;
        mostOpen = Math.max(mostOpen, open);
        if (first) await new Promise((resolve) => setTimeout(resolve, 4_000));
        open -= 1;
        stored = (body as { user_notes: string }).user_notes;
        return keptAsSent(body);
      },
    });
    await typeTwice();
    expect(mark()).toBe("Saving");
    await act(() => vi.advanceTimersByTimeAsync(4_000));
    await waitFor(() => expect(mark()).toBe("Saved"));
    expect(stored).toBe("Budget, and hiring");
    expect(mostOpen).toBe(1);
  });

  it("says when the notes did not save", async () => {
    renderView({ [PATCH]: { status: 500 } });
    fireEvent.change(await notesField(), { target: { value: "x" } });
    expect(await screen.findByText("Not saved yet. Keep typing to try again.")).toHaveClass("save-state", "is-error");
  });

  it("after a save that failed, the next change is sent and saved", async () => {
    let answers = 0;
    const { sentTo } = renderView({
      [PATCH]: (body) => (++answers === 1 ? { status: 500 } : keptAsSent(body)),
    });
    const field = await notesField();
    fireEvent.change(field, { target: { value: "Budget" } });
    await screen.findByText("Not saved yet. Keep typing to try again.");
    fireEvent.change(field, { target: { value: "Budget, and hiring" } });
    expect(await screen.findByText("Saved")).toBeInTheDocument();
    expect(sentTo("PATCH", "meetings/m1").map((s) => s.body)).toEqual([
      { user_notes: "Budget" },
      { user_notes: "Budget, and hiring" },
    ]);
  });

  it("shows Saved only when the service answers with the text typed", async () => {
    // The service answers with other notes than it was sent: it did not keep them.
    renderView({ [PATCH]: { body: { meeting: detail({ user_notes: "Someone else's" }).meeting } } });
    fireEvent.change(await notesField(), { target: { value: "Mine" } });
    expect(await screen.findByText("Not saved yet. Keep typing to try again.")).toHaveClass("is-error");
    expect(screen.queryByText("Saved")).toBeNull();
  });

  it("a save that hangs lets the next go after a while, and its late answer does not have the last word", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    // The service stores each text as it answers; the first save's answer comes long after the others.
    let stored: string | null = null;
    const late = held<void>();
    const patches: string[] = [];
    const { queryClient } = renderView({
      [PATCH]: async (body) => {
        const notes = (body as { user_notes: string }).user_notes;
        patches.push(notes);
        if (patches.length === 1) await late.promise;
        stored = notes;
        return keptAsSent(body);
      },
    });
    await typeTwice();
    expect(patches).toEqual(["Budget"]);
    await act(() => vi.advanceTimersByTimeAsync(NOTES_SAVE_WAIT_MS));
    await waitFor(() => expect(mark()).toBe("Saved"));
    expect(patches).toEqual(["Budget", "Budget, and hiring"]);

    // The hung save lands last and the service holds the older text: the latest goes again.
    await act(async () => late.resolve());
    await waitFor(() => expect(patches).toEqual(["Budget", "Budget, and hiring", "Budget, and hiring"]));
    await waitFor(() => expect(mark()).toBe("Saved"));
    expect(stored).toBe("Budget, and hiring");
    const cached = queryClient.getQueryData<MeetingDetail>(queryKeys.meeting("m1"))?.meeting.user_notes;
    expect(cached).toBe("Budget, and hiring");
  });

  it("a save that never answers does not hold End meeting for ever", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { sentTo } = renderView({ [PATCH]: () => new Promise<Answer>(() => {}), [FINISH]: { status: 204 } });
    fireEvent.change(await notesField(), { target: { value: "Budget" } });
    fireEvent.click(endButton());
    await act(() => vi.advanceTimersByTimeAsync(2 * NOTES_SAVE_WAIT_MS));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Your notes are not saved yet, so the meeting did not end. Try again.",
    );
    expect(endButton()).not.toHaveAttribute("aria-busy");
    expect(screen.getByText("Not saved yet. Keep typing to try again.")).toBeInTheDocument();
    expect(sentTo("POST", "meetings/m1/finish")).toHaveLength(0);
  });

  it("saves at once when the view goes while a change waits for its timer", async () => {
    const { sentTo, unmount } = renderView({ [PATCH]: { body: { meeting: detail().meeting } } });
    fireEvent.change(await notesField(), { target: { value: "Last thought" } });
    unmount();
    await waitFor(() =>
      expect(sentTo("PATCH", "meetings/m1").map((s) => s.body)).toEqual([{ user_notes: "Last thought" }]),
    );
  });
});

describe("the transcript", () => {
  it("orders by time with my microphone first and names the missing pieces", async () => {
    renderView({
      [GET]: {
        body: detail(
          {},
          {
            segments: [
              segment(1, "mic", { status: "failed", text: "lost words" }),
              segment(0, "system"),
              segment(0, "mic", { text: "" }),
            ],
          },
        ),
      },
    });
    const lines = await screen.findAllByRole("listitem");
    expect(lines.map((l) => l.textContent)).toEqual([
      "Me 0:00Nothing said.",
      "Them 0:00system 0",
      "Me 1:00This minute could not be transcribed.",
    ]);
    expect(lines[0]).toHaveClass("transcript-line", "source-mic");
  });

  it("counts one waiting minute in the singular", async () => {
    replacePendingCounts({ m1: 1 });
    renderView({});
    expect(await screen.findByText("1 minute of audio is waiting to upload.")).toBeInTheDocument();
  });
});

describe("the finished meeting", () => {
  it("while Vek writes: the notice with the minutes still uploading, your notes and the transcript open", async () => {
    replacePendingCounts({ m1: 2 });
    renderView({
      [GET]: { body: detail({ status: "finishing", user_notes: "Mine" }, { segments: [segment(0, "mic")] }) },
    });
    expect(await screen.findByRole("status")).toHaveTextContent(
      "Vek is writing your notes. This takes a minute or two after the last minute of audio uploads. 2 minutes of audio are still uploading.",
    );
    const [yours, transcript] = document.querySelectorAll("details");
    expect([yours.open, transcript.open]).toEqual([true, true]);
  });

  it.each(["finishing", "ready", "failed"] as const)(
    "%s: a minute the service refused after the end says so",
    async (status) => {
      setMeetingNotice("m1", "This meeting has ended, so this minute was not added.");
      renderView({ [GET]: { body: detail({ status }) } });
      const notice = await screen.findByText("This meeting has ended, so this minute was not added.");
      expect(notice.closest("[role=alert]")).not.toBeNull();
      expect(screen.getByRole("region", { name: "Meeting notes" })).toContainElement(notice);
    },
  );

  it("ready without summary or notes still heads the action items", async () => {
    renderView({ [GET]: { body: detail({ status: "ready", credits_used: 1234 }) } });
    expect(await screen.findByRole("heading", { name: "Action items" })).toBeInTheDocument();
    expect(screen.queryByRole("heading", { name: "Summary" })).toBeNull();
    expect(screen.getByText("No action items came out of this meeting.")).toBeInTheDocument();
    expect(screen.getByText("No transcript was recorded.")).toBeInTheDocument();
    expect(screen.getByText("This meeting cost 1,234 credits.")).toBeInTheDocument();
  });

  it("failed: the service's reason, or its own sentence", async () => {
    renderView({ [GET]: { body: detail({ status: "failed", failure_reason: "" }) } });
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Vek could not write the notes for this meeting. Your transcript and your own notes are kept.",
    );
  });

  it("a decision shows at once; one decided elsewhere shows the service's message and the decision it loads", async () => {
    let items = [actionItem("a1"), actionItem("a2", { owner_hint: "Chloe" })];
    const { queryClient } = renderView({
      [GET]: () => ({ body: detail({ status: "ready", summary: "We agreed." }, { action_items: items }) }),
      "POST meetings/m1/action_items/a1/decision": {
        body: { action_item: { ...items[0], status: "accepted", run_id: "r1" } },
      },
      "POST meetings/m1/action_items/a2/decision": () => {
        items = [items[0], { ...items[1], status: "done" }];
        return { status: 409, body: { error: "already_decided", message: "That was already decided." } };
      },
    });
    const rows = await screen.findAllByRole("listitem");
    expect(screen.getByText("We agreed.")).toHaveClass("meeting-summary");
    fireEvent.click(within(rows[0]).getByRole("button", { name: "Do it" }));
    expect(await within(rows[0]).findByText("Vek is on it. His answer comes in your Vek DM.")).toHaveClass(
      "card-status",
      "status-approved",
    );
    const cached = queryClient.getQueryData<MeetingDetail>(queryKeys.meeting("m1"));
    expect(cached?.action_items?.[0]).toMatchObject({ status: "accepted", run_id: "r1" });

    fireEvent.click(within(rows[1]).getByRole("button", { name: "Skip" }));
    expect(await within(rows[1]).findByRole("alert")).toHaveTextContent("That was already decided.");
    expect(await within(rows[1]).findByText("Done")).toBeInTheDocument();
  });

  it("deletes in two steps, drops what the recorder holds and returns to the list", async () => {
    const { recorder, sentTo, queryClient } = renderView({
      [GET]: { body: detail({ status: "ready" }) },
      "DELETE meetings/m1": { status: 204 },
      "GET meetings": { body: [] },
    });
    fireEvent.click(await screen.findByRole("button", { name: "Delete meeting" }));
    fireEvent.click(screen.getByRole("button", { name: "Keep it" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete meeting" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete for good" }));
    await waitFor(() => expect(currentNav().view).toEqual({ name: "meetings" }));
    expect(sentTo("DELETE", "meetings/m1")).toHaveLength(1);
    expect(recorder.calls).toContain("discard m1");
    expect(queryClient.getQueryData(queryKeys.meeting("m1"))).toBeUndefined();
  });

  it("keeps the confirmation when the delete fails", async () => {
    renderView({ [GET]: { body: detail({ status: "ready" }) }, "DELETE meetings/m1": { status: 500, body: {} } });
    fireEvent.click(await screen.findByRole("button", { name: "Delete meeting" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete for good" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Vek's server had a problem. Try again in a moment.");
    expect(screen.getByRole("button", { name: "Delete for good" })).toBeEnabled();
  });
});

describe("loading", () => {
  it("a meeting that is gone offers the way back", async () => {
    renderView({ [GET]: { status: 404, body: { error: "not_found" } } });
    fireEvent.click(await screen.findByRole("button", { name: "Back to meetings" }));
    expect(currentNav().view).toEqual({ name: "meetings" });
  });

  it("any other failure offers to try again", async () => {
    let answer: Route = { status: 500 };
    const { sentTo } = renderView({ [GET]: () => answer as never });
    answer = { body: detail() };
    fireEvent.click(await screen.findByRole("button", { name: "Try again" }));
    expect(await screen.findByRole("region", { name: "Meeting in progress" })).toBeInTheDocument();
    expect(sentTo("GET", "meetings/m1")).toHaveLength(2);
  });
});

describe("an answer that comes after another user signed in", () => {
  const decision = "POST meetings/m1/action_items/a1/decision";
  const click = (name: string) => async () => fireEvent.click(await screen.findByRole("button", { name }));
  const cases = [
    {
      what: "a rename",
      status: "ready",
      route: PATCH,
      start: async () => {
        const field = await screen.findByRole("textbox", { name: "Meeting name" });
        fireEvent.change(field, { target: { value: "Ada's" } });
        fireEvent.blur(field);
      },
      answer: { body: { meeting: detail({ title: "Ada's" }).meeting } },
    },
    {
      what: "an action item's decision",
      status: "ready",
      route: decision,
      start: click("Do it"),
      answer: { body: { action_item: actionItem("a1", { status: "accepted", run_id: "r1" }) } },
    },
    {
      what: "a deletion",
      status: "ready",
      route: "DELETE meetings/m1",
      start: async () => {
        await click("Delete meeting")();
        await click("Delete for good")();
      },
      answer: { status: 204 },
    },
  ] as const;

  it.each(cases)(
    "$what writes nothing into the next session, nor moves it",
    async ({ status, route, start, answer }) => {
      const held_ = held<Answer>();
      let user = "Ada";
      const mine = (who: string) =>
        detail(
          { status, title: `${who}'s review`, user_notes: `${who}'s notes` },
          { action_items: [actionItem("a1")] },
        );
      const { queryClient, sent, switchToBen } = renderMeetings(
        <WhileSignedIn>
          <MeetingView id="m1" />
        </WhileSignedIn>,
        { routes: { [GET]: () => ({ body: mine(user) }), [route]: () => held_.promise, "GET meetings": { body: [] } } },
      );
      await start();
      user = "Ben";
      await switchToBen();
      const [method, path] = route.split(" ");
      await waitFor(() => expect(sent.filter((s) => s.method === method && s.path === path)).toHaveLength(1));
      await screen.findByDisplayValue("Ben's review");

      await act(async () => held_.resolve(answer));
      await new Promise((resolve) => setTimeout(resolve, 20));
      expect(queryClient.getQueryData(queryKeys.meeting("m1"))).toEqual(mine("Ben"));
      expect(currentNav().view).toEqual({ name: "home" });
    },
  );
});

describe("a sign-out while the meeting screen still has work of the session", () => {
  const typeNotes = async () =>
    fireEvent.change(await screen.findByRole("textbox", { name: "Your notes" }), {
      target: { value: "Ada's last words" },
    });
  const cases = [
    { what: "notes typed a moment before", start: typeNotes, goes: [PATCH] },
    {
      what: "the end of a meeting whose notes are still saving",
      start: async () => {
        await typeNotes();
        fireEvent.click(endButton());
      },
      goes: [PATCH, FINISH],
    },
  ];

  it.each(cases)("$what goes with that session, before the sign-out ends it", async ({ start, goes }) => {
    const saved = held<Answer>();
    let user = "Ada";
    const mine = (who: string) => detail({ title: `${who}'s review`, user_notes: `${who}'s notes` });
    const { queryClient, sent, switchToBen } = renderMeetings(
      <WhileSignedIn>
        <MeetingView id="m1" />
      </WhileSignedIn>,
      {
        routes: {
          [GET]: () => ({ body: mine(user) }),
          // As the service answers: with the notes it was sent.
          [PATCH]: async (body) => ({
            ...(await saved.promise),
            body: { meeting: { ...mine("Ada").meeting, ...(body as object) } },
          }),
          [FINISH]: { status: 204 },
          "DELETE session": { status: 204 },
          "GET meetings": { body: [] },
        },
      },
    );
    await start();
    user = "Ben";
    const switching = switchToBen();
    saved.resolve({});
    await switching;

    const route = (s: Sent) => `${s.method} ${s.path}`;
    const signedOutAt = sent.findIndex((s) => route(s) === "DELETE session");
    const before = sent.slice(0, signedOutAt).filter((s) => goes.includes(route(s)));
    expect(before.map((s) => [route(s), s.auth])).toEqual(goes.map((r) => [r, "Bearer tok"]));
    expect(before[0].body).toEqual({ user_notes: "Ada's last words" });
    expect(sent.slice(signedOutAt).filter((s) => goes.includes(route(s)))).toEqual([]);
    await screen.findByDisplayValue("Ben's review");
    expect(queryClient.getQueryData(queryKeys.meeting("m1"))).toEqual(mine("Ben"));
  });
  it("notes left behind with the view, while an earlier save is slow to answer, go before the sign-out", async () => {
    let leave = () => {};
    function Leavable() {
      const [shown, setShown] = useState(true);
      leave = () => setShown(false);
      return shown ? <MeetingView id="m1" /> : null;
    }
    const slow = held<void>();
    const { sent, startSignOut } = renderMeetings(<Leavable />, {
      routes: {
        [GET]: { body: detail() },
        [PATCH]: async (body) => {
          if (sent.filter((s) => s.method === "PATCH").length === 1) await slow.promise;
          return keptAsSent(body);
        },
        "DELETE session": { status: 204 },
      },
    });
    const field = await screen.findByRole("textbox", { name: "Your notes" });
    fireEvent.change(field, { target: { value: "Budget" } });
    await waitFor(() => expect(sent.filter((s) => s.method === "PATCH")).toHaveLength(1));
    fireEvent.change(field, { target: { value: "Budget, and hiring" } });
    act(() => leave());
    await act(async () => {
      const signingOut = startSignOut();
      await new Promise((resolve) => setTimeout(resolve, 50));
      expect(sent.some((s) => s.method === "DELETE")).toBe(false);
      slow.resolve();
      await signingOut;
    });

    const route = (s: Sent) => `${s.method} ${s.path}`;
    expect(sent.filter((s) => s.method !== "GET").map((s) => [route(s), s.body])).toEqual([
      [PATCH, { user_notes: "Budget" }],
      [PATCH, { user_notes: "Budget, and hiring" }],
      ["DELETE session", null],
    ]);
  });
});
