import { act, cleanup, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { currentNav, navigate, resetNav } from "../../data/router";
import { activeRecording, recordIntent } from "../../desktop/meetingStores";
import { MeetingsNavItem } from "../shell/MeetingsNavItem";
import { fakeRecorder, NOT_SUPPORTED, renderMeetings } from "./testKit";
import { useRecordIntentRouting } from "./useRecordIntentRouting";

function Routing() {
  useRecordIntentRouting();
  return null;
}

beforeEach(() => resetNav());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  activeRecording.set(null);
  recordIntent.clear();
});

describe("a record link in the signed-in window", () => {
  it("opens the meeting this computer records and is used up", async () => {
    const recorder = fakeRecorder({
      status: async () => ({ ...NOT_SUPPORTED, recording: { meeting_id: "live1", started_at_ms: 42 } }),
    });
    renderMeetings(<Routing />, { recorder });
    act(() => recordIntent.set());
    await waitFor(() => expect(currentNav().view).toEqual({ name: "meeting", id: "live1" }));
    expect(recordIntent.read()).toBe(false);
    expect(activeRecording.read()).toEqual({ meetingId: "live1", startedAtMs: 42 });
  });

  it("without a recording opens the Meetings page and stays pending until the user goes elsewhere", async () => {
    renderMeetings(<Routing />);
    act(() => recordIntent.set());
    await waitFor(() => expect(currentNav().view).toEqual({ name: "meetings" }));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(recordIntent.read()).toBe(true);
    act(() => navigate({ view: { name: "usage" } }));
    expect(recordIntent.read()).toBe(false);
  });
});

describe("the sidebar's Meetings entry", () => {
  it("marks a recording on this computer", async () => {
    renderMeetings(<MeetingsNavItem always />);
    expect(await screen.findByRole("button", { name: "Meetings" })).toBeInTheDocument();
    expect(screen.queryByRole("img", { name: "Recording" })).toBeNull();
    act(() => activeRecording.set({ meetingId: "m1", startedAtMs: 1 }));
    expect(screen.getByRole("img", { name: "Recording" })).toHaveClass("rec-dot");
  });
});
