import { afterEach, describe, expect, it } from "vitest";
import {
  formatBytes,
  formatCount,
  formatDateAtTime,
  formatDateTime,
  formatDayLabel,
  formatPeriod,
  formatShortDate,
  formatTime,
  sameDayKey,
} from "./format";

// Node runs these tests; the zone of local times follows TZ.
declare const process: { env: Record<string, string | undefined> };

const originalTz = process.env.TZ;
afterEach(() => {
  if (originalTz === undefined) delete process.env.TZ;
  else process.env.TZ = originalTz;
});

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "2 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1.0 MB"],
    [5_400_000, "5.1 MB"],
    [10_485_760, "10 MB"],
    [157_286_400, "150 MB"],
  ])("%d bytes reads %s", (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });
});

describe("formatPeriod", () => {
  // The period is named in UTC whatever the local zone; the exclusive end names the month's last day.
  it.each(["Pacific/Kiritimati", "America/Los_Angeles", "UTC"])("names the same days in %s", (zone) => {
    process.env.TZ = zone;
    expect(formatPeriod("2026-02-01T00:00:00Z", "2026-03-01T00:00:00Z")).toBe("Feb 1 to Feb 28");
    expect(formatPeriod("2026-01-15T12:00:00Z", "2026-01-16T00:00:00.000Z")).toBe("Jan 15 to Jan 15");
  });
});

describe("formatDayLabel across a clock change", () => {
  // 8 March 2026 has 23 hours in New York. Times are local [year, month, day, hour, minute].
  type Local = [number, number, number, number, number];
  const now: Local = [2026, 2, 9, 12, 0];
  it.each<[Local, string]>([
    [[2026, 2, 9, 11, 55], "Today"],
    [[2026, 2, 8, 23, 59], "Yesterday"],
    [[2026, 2, 8, 0, 1], "Yesterday"],
    [[2026, 2, 7, 23, 59], "Saturday, March 7"],
    [[2025, 11, 31, 9, 0], "Wednesday, December 31, 2025"],
    [[2026, 2, 11, 9, 0], "Wednesday, March 11"],
  ])("%j reads %s", (t, label) => {
    process.env.TZ = "America/New_York";
    const iso = (p: Local) => new Date(...p).toISOString();
    expect(formatDayLabel(iso(t), iso(now))).toBe(label);
  });
});

describe("local and fixed-zone formats", () => {
  it("reads clock times, days and dates in the local zone", () => {
    process.env.TZ = "Asia/Tokyo";
    expect(formatTime("2026-04-02T00:05:00Z")).toBe("9:05 AM");
    expect(formatShortDate("2026-04-01T20:00:00Z")).toBe("Apr 2");
    expect(sameDayKey("2026-04-01T14:59:00Z")).toBe("2026-4-1");
    expect(sameDayKey("2026-04-01T15:00:00Z")).toBe("2026-4-2");
  });

  it("follows a change of zone between calls, across a clock change too", () => {
    const summer = "2026-07-01T21:15:00Z";
    const winter = "2026-01-01T21:15:00Z";
    for (const [zone, times, days] of [
      ["Europe/Berlin", ["11:15 PM", "10:15 PM"], ["Jul 1", "Jan 1"]],
      ["Asia/Kolkata", ["2:45 AM", "2:45 AM"], ["Jul 2", "Jan 2"]],
      ["America/New_York", ["5:15 PM", "4:15 PM"], ["Jul 1", "Jan 1"]],
    ] as const) {
      process.env.TZ = zone;
      expect([formatTime(summer), formatTime(winter)]).toEqual(times);
      expect([formatShortDate(summer), formatShortDate(winter)]).toEqual(days);
    }
  });

  it.each(["Europe/Berlin", "Asia/Kolkata", "Pacific/Chatham"])(
    "formatDateTime reads as toLocaleString in %s",
    (zone) => {
      process.env.TZ = zone;
      for (const t of ["2026-07-01T21:15:07Z", "2026-01-01T00:00:59Z"]) {
        expect(formatDateTime(t)).toBe(new Date(t).toLocaleString());
      }
    },
  );

  it.each([
    ["2026-04-01T20:30:00Z", "America/Chicago", "Apr 1 at 3:30 PM"],
    ["2026-04-01T20:30:00Z", "Asia/Kolkata", "Apr 2 at 2:00 AM"],
  ])("formatDateAtTime(%s, %s) reads %s", (t, zone, text) => {
    expect(formatDateAtTime(t, zone)).toBe(text);
  });

  it("formatDateAtTime without a zone uses the local one", () => {
    process.env.TZ = "Europe/Berlin";
    expect(formatDateAtTime("2026-07-01T21:15:00Z")).toBe("Jul 1 at 11:15 PM");
  });

  it.each([
    [0, "0"],
    [999, "999"],
    [1234567, "1,234,567"],
    [-4200, "-4,200"],
  ])("formatCount(%d) reads %s", (n, text) => {
    expect(formatCount(n)).toBe(text);
  });
});
