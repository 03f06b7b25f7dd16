// Formatting of sizes, times, days, dates and counts, so the same value always reads the same.

type Stamp = string | number | Date;

const toDate = (t: Stamp) => (t instanceof Date ? t : new Date(t));
const DAY_MS = 86_400_000;

export function formatBytes(n: number): string {
  if (n < 1024) return `${n} B`;
  if (n < 1_048_576) return `${Math.round(n / 1024)} KB`;
  const m = n / 1_048_576;
  return `${m < 10 ? m.toFixed(1) : Math.round(m)} MB`;
}

const localFormats = new Map<string, Intl.DateTimeFormat>();

/**
 * A local time or date through one formatter per set of options, made once: making one per call costs more
 * than drawing the row that shows it. The formatter reads the instant moved by the local offset as UTC, and
 * each Date knows its offset in the zone in force, so a change of zone needs no fresh formatter.
 */
function formatLocal(t: Stamp, options: Intl.DateTimeFormatOptions): string {
  const d = toDate(t);
  if (Number.isNaN(d.getTime())) return "Invalid Date";
  const key = JSON.stringify(options);
  let format = localFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(undefined, { ...options, timeZone: "UTC" });
    localFormats.set(key, format);
  }
  return format.format(d.getTime() - d.getTimezoneOffset() * 60_000);
}

export function formatTime(t: Stamp): string {
  return formatLocal(t, { hour: "numeric", minute: "2-digit" });
}

/** The full local date and time, as a tooltip shows it. */
export function formatDateTime(t: Stamp): string {
  return formatLocal(t, {
    year: "numeric",
    month: "numeric",
    day: "numeric",
    hour: "numeric",
    minute: "numeric",
    second: "numeric",
  });
}

export function sameDayKey(t: Stamp): string {
  const d = toDate(t);
  return `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
}

const localMidnight = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();

export function formatDayLabel(t: Stamp, now: Stamp = new Date()): string {
  const day = toDate(t);
  const ref = toDate(now);
  // Rounded, so a day of 23 or 25 hours across a clock change still counts as one.
  const days = Math.round((localMidnight(ref) - localMidnight(day)) / DAY_MS);
  if (days === 0) return "Today";
  if (days === 1) return "Yesterday";
  return formatLocal(day, {
    weekday: "long",
    month: "long",
    day: "numeric",
    ...(day.getFullYear() !== ref.getFullYear() ? { year: "numeric" } : {}),
  });
}

export function formatShortDate(t: Stamp): string {
  return formatLocal(t, { month: "short", day: "numeric" });
}

/** A billing period in UTC; the end is exclusive, so a period ending at midnight names the day before. */
export function formatPeriod(start: Stamp, end: Stamp): string {
  const opts: Intl.DateTimeFormatOptions = { month: "short", day: "numeric", timeZone: "UTC" };
  const last = new Date(toDate(end).getTime() - 1);
  return `${toDate(start).toLocaleDateString(undefined, opts)} to ${last.toLocaleDateString(undefined, opts)}`;
}

export function formatDateAtTime(t: Stamp, timeZone?: string): string {
  const d = toDate(t);
  const date = d.toLocaleDateString("en-US", { month: "short", day: "numeric", timeZone });
  const time = d.toLocaleTimeString("en-US", { hour: "numeric", minute: "2-digit", timeZone });
  return `${date} at ${time}`;
}

export function formatCount(n: number): string {
  return new Intl.NumberFormat("en-US").format(n);
}
