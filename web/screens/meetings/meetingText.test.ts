import { describe, expect, it } from "vitest";
import { formatTime } from "../../ui/format";
import { meetingMinutes } from "./MeetingRow";
import { formatDuration, MEETING_STATUS_LABELS, meetingErrorText, meetingTitle } from "./meetingText";
import { ApiError } from "../../data/api";

describe("formatDuration", () => {
  it.each([
    [0, "0:00"],
    [59_999, "0:59"],
    [61_000, "1:01"],
    [3_600_000, "1:00:00"],
    [3_725_000, "1:02:05"],
    [-5_000, "0:00"],
  ])("%d ms reads %s", (ms, text) => expect(formatDuration(ms)).toBe(text));
});

describe("meetingTitle", () => {
  it("trims a title and falls back to the day and time for a blank one", () => {
    const now = new Date();
    expect(meetingTitle({ title: "  Standup ", started_at: now.toISOString() })).toBe("Standup");
    expect(meetingTitle({ title: "   ", started_at: now.toISOString() })).toBe(`Meeting, Today at ${formatTime(now)}`);
  });
});

describe("meeting lengths", () => {
  const start = "2026-03-02T10:00:00.000Z";
  const at = (s: number) => new Date(Date.parse(start) + s * 1000).toISOString();
  it.each([
    [20, 1],
    [90, 2],
    [150, 3],
    [149, 2],
  ])("%d seconds count %d min", (s, min) => expect(meetingMinutes({ started_at: start, ended_at: at(s) })).toBe(min));
  it("has none before the meeting ends", () =>
    expect(meetingMinutes({ started_at: start, ended_at: null })).toBeNull());
});

it("labels every status but ready", () => {
  expect(MEETING_STATUS_LABELS).toEqual({ recording: "Recording", finishing: "Writing notes", failed: "Notes failed" });
});

it("meetingErrorText takes a service sentence, a recorder's text, or the fallback", () => {
  expect(meetingErrorText(new ApiError(500, "down", "Down."), "F")).toBe("Down.");
  expect(meetingErrorText("That is not a meeting.", "F")).toBe("That is not a meeting.");
  expect(meetingErrorText(undefined, "F")).toBe("F");
});
