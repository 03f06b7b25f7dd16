import { act, cleanup, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SERVICE_URL } from "../../data/api";
import { queryKeys } from "../../data/queryKeys";
import type { MeetingDetail } from "../../data/types";
import {
  activeRecording,
  readMeetingNotice,
  replacePendingCounts,
  setMeetingNotice,
} from "../../desktop/meetingStores";
import { detail, fakeRecorder, NOT_SUPPORTED, renderMeetings, segment, type FakeRecorder } from "./testKit";
import { useRecorderSession } from "./useRecorderSession";

function Session() {
  useRecorderSession();
  return null;
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  activeRecording.set(null);
  replacePendingCounts({});
  for (const id of ["m1", "m2", "r1", "r2", "gone"]) setMeetingNotice(id, null);
});

async function started(recorder: FakeRecorder = fakeRecorder()) {
  const app = renderMeetings(<Session />, { recorder });
  await waitFor(() => expect(recorder.listeners()).toBe(5));
  const segmentsOf = (id: string) =>
    app.queryClient
      .getQueryData<MeetingDetail>(queryKeys.meeting(id))
      ?.segments?.map((s) => `${s.source}${s.sequence}:${s.text}`);
  return { ...app, recorder, segmentsOf };
}

describe("useRecorderSession", () => {
  it("signs uploads in for the session and takes the host's recording into the store", async () => {
    const recorder = fakeRecorder({
      status: async () => ({ ...NOT_SUPPORTED, recording: { meeting_id: "m2", started_at_ms: 1_700_000 } }),
    });
    await started(recorder);
    expect(recorder.calls.slice(0, 2)).toEqual([`signIn ${SERVICE_URL} tok 11`, "status"]);
    await waitFor(() => expect(activeRecording.read()).toEqual({ meetingId: "m2", startedAtMs: 1_700_000 }));
  });

  it("a status that reports no recording clears the one shown", async () => {
    // Shown from an earlier status; the recorder has stopped since.
    activeRecording.set({ meetingId: "m2", startedAtMs: 1_700_000 });
    const recorder = fakeRecorder({ status: async () => NOT_SUPPORTED });
    await started(recorder);
    await waitFor(() => expect(recorder.calls).toContain("status"));
    await waitFor(() => expect(activeRecording.read()).toBeNull(), { timeout: 1_000 });
  });

  it("merges each segment once into its own meeting, in arrival order, and replaces a repeated minute", async () => {
    const { recorder, queryClient, segmentsOf } = await started();
    queryClient.setQueryData(queryKeys.meeting("m1"), detail({ id: "m1" }, { segments: [segment(0, "mic")] }));
    queryClient.setQueryData(queryKeys.meeting("m2"), detail({ id: "m2" }));

    act(() => {
      recorder.emitSegment("m1", segment(1, "system"));
      recorder.emitSegment("m2", segment(0, "mic", { text: "other meeting" }));
      recorder.emitSegment("m1", segment(0, "mic", { text: "again" }));
      recorder.emitSegment("m1", segment(0, "mic", { text: "again" }));
      recorder.emitSegment("m1", null);
    });
    expect(segmentsOf("m1")).toEqual(["system1:system 1", "mic0:again"]);
    expect(segmentsOf("m2")).toEqual(["mic0:other meeting"]);
  });

  it("a segment takes the place of its own minute from its own source only", async () => {
    const { recorder, queryClient, segmentsOf } = await started();
    queryClient.setQueryData(
      queryKeys.meeting("m1"),
      detail({ id: "m1" }, { segments: [segment(1, "mic"), segment(1, "system"), segment(2, "mic")] }),
    );
    act(() => recorder.emitSegment("m1", segment(2, "system")));
    expect(segmentsOf("m1")).toEqual(["mic1:mic 1", "system1:system 1", "mic2:mic 2", "system2:system 2"]);
    act(() => recorder.emitSegment("m1", segment(1, "system", { text: "corrected" })));
    expect(segmentsOf("m1")).toEqual(["mic1:mic 1", "mic2:mic 2", "system2:system 2", "system1:corrected"]);
  });

  it("gives a meeting that is not open no cache entry, and a segment ends that meeting's notice", async () => {
    const { recorder, queryClient } = await started();
    act(() =>
      recorder.emitUploadError({ meeting_id: "gone", status: 500, code: "x", message: "Not yet.", will_retry: true }),
    );
    expect(readMeetingNotice("gone").notice).toBe("Not yet.");
    act(() => recorder.emitSegment("gone", segment(0, "mic")));
    expect(queryClient.getQueryData(queryKeys.meeting("gone"))).toBeUndefined();
    expect(readMeetingNotice("gone").notice).toBeNull();
  });

  it("shows upload and recorder problems as the meeting's notice and replaces the waiting counts whole", async () => {
    const { recorder } = await started();
    const outcome = (message: string) => ({
      meeting_id: "m1",
      status: 422,
      code: "invalid",
      message,
      will_retry: false,
    });
    act(() => recorder.emitUploadError(outcome("This minute could not be read.")));
    expect(readMeetingNotice("m1").notice).toBe("This minute could not be read.");
    act(() => recorder.emitUploadError(outcome("")));
    expect(readMeetingNotice("m1").notice).toBeNull();
    act(() => recorder.emitProblem("m1", "The microphone stopped."));
    expect(readMeetingNotice("m1").notice).toBe("The microphone stopped.");

    act(() => recorder.emitPending({ m1: 3, m2: 1 }));
    expect([readMeetingNotice("m1").pending, readMeetingNotice("m2").pending]).toEqual([3, 1]);
    act(() => recorder.emitPending({ m2: 2 }));
    expect([readMeetingNotice("m1").pending, readMeetingNotice("m2").pending]).toEqual([0, 2]);
  });

  it("counts every minute refused in one notice per meeting, whatever came between", async () => {
    const { recorder } = await started();
    const refused = (meetingId: string, code = "meeting_closed", will_retry = false) => ({
      meeting_id: meetingId,
      status: 409,
      code,
      message: "This meeting has ended, so this minute was not added.",
      will_retry,
    });
    act(() => recorder.emitUploadError(refused("r1")));
    expect(readMeetingNotice("r1").notice).toBe("This meeting has ended, so this minute was not added.");
    act(() => {
      for (const meetingId of ["r1", "r2", "r1", "r1"]) recorder.emitUploadError(refused(meetingId));
    });
    expect(readMeetingNotice("r1").notice).toBe("This meeting has ended, so 4 minutes were not added.");
    expect(readMeetingNotice("r2").notice).toBe("This meeting has ended, so this minute was not added.");
    // Refused for another reason too: the count goes on without the reason that no longer holds for all.
    act(() => recorder.emitUploadError({ ...refused("r1", "chunk_too_large"), status: 413 }));
    expect(readMeetingNotice("r1").notice).toBe("5 minutes were not added.");

    // Another notice, or a minute that went through, comes between: each refused minute is still lost.
    act(() => recorder.emitUploadError({ ...refused("r1", "error", true), message: "It will be sent again." }));
    expect(readMeetingNotice("r1").notice).toBe("It will be sent again.");
    act(() => recorder.emitUploadError(refused("r1")));
    expect(readMeetingNotice("r1").notice).toBe("6 minutes were not added.");
    act(() => recorder.emitSegment("r2", null));
    expect(readMeetingNotice("r2").notice).toBeNull();
    act(() => recorder.emitUploadError(refused("r2")));
    expect(readMeetingNotice("r2").notice).toBe("This meeting has ended, so 2 minutes were not added.");
  });

  it("a segment that reaches its listener after the session ended writes nothing into the next one's cache", async () => {
    const recorder = fakeRecorder();
    const onSegment = vi.spyOn(recorder, "onSegment");
    const { queryClient, segmentsOf, switchToBen } = await started(recorder);
    // The host's event was already under way when the listening stopped.
    const late = onSegment.mock.calls[0][0];

    await switchToBen();
    await waitFor(() => expect(recorder.calls).toContain(`signIn ${SERVICE_URL} tok2 12`));
    act(() => late("m1", segment(3, "mic", { text: "Ada's words" })));
    expect(queryClient.getQueryData(queryKeys.meeting("m1"))).toBeUndefined();
    queryClient.setQueryData(queryKeys.meeting("m1"), detail({ id: "m1" }, { segments: [segment(0, "mic")] }));
    act(() => late("m1", segment(0, "mic", { text: "Ada's words" })));
    expect(segmentsOf("m1")).toEqual(["mic0:mic 0"]);

    // The next session's own listener still merges.
    act(() => recorder.emitSegment("m1", segment(1, "system")));
    expect(segmentsOf("m1")).toEqual(["mic0:mic 0", "system1:system 1"]);
  });

  it("stops listening and signs uploads out when the shell goes", async () => {
    const { recorder, unmount } = await started();
    unmount();
    expect(recorder.listeners()).toBe(0);
    expect(recorder.calls.at(-1)).toBe("signOut");
  });
});
