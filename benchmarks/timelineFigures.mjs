// The figures of timeline_compare.mjs: per client a series of one value a round (or the reason a round has
// none), printed as median [min-max] beside the other client's, with new/old.
export const LONG_TASK = { none: "<50" }; // a long task is one of 50 ms or more: 0 means none
export const KEY = { none: "<16" }; // input delays are reported from 16 ms on

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export const series = () => ({ values: [], missing: [] });
export const perClient = () => ({ old: series(), new: series() });
/** A round's value, or (null) the reason it has none. */
export const record = (s, value, why) =>
  value === null || value === undefined ? s.missing.push(why) : s.values.push(value);

/** Median [min-max] and the rounds that had no value; `none`: how a 0 reads. */
export function show(s, unit, { none } = {}) {
  if (s.values.length === 0) return s.missing.length ? `n/a (${s.missing[0]})` : "n/a";
  const one = (v) => {
    if (none && v === 0) return none;
    return unit === "ms" && v >= 10_000 ? `${(v / 1000).toFixed(1)}s` : `${Math.round(v)}`;
  };
  const min = Math.min(...s.values);
  const max = Math.max(...s.values);
  const spread = min === max ? "" : ` [${one(min)}-${one(max)}]`;
  const missed = s.missing.length ? ` (${s.missing.length} without: ${s.missing[0]})` : "";
  return `${one(median(s.values))}${spread}${missed}`;
}

export function ratio({ old: a, new: b }) {
  if (!a.values.length || !b.values.length) return "-";
  const [x, y] = [median(a.values), median(b.values)];
  return x === 0 || y === 0 ? "-" : (y / x).toFixed(2);
}

/** A titled table: rows of [label, unit, per-client series, how a 0 reads]. */
export function printTable(title, oldLabel, rows, notes = []) {
  console.log(`\n${title}`);
  console.log(`  ${"".padEnd(40)}${oldLabel.padEnd(30)}${"new (working tree)".padEnd(30)}new/old`);
  for (const [label, unit, s, opts = {}] of rows) {
    console.log(
      `  ${`${label} (${unit})`.padEnd(40)}${show(s.old, unit, opts).padEnd(30)}${show(s.new, unit, opts).padEnd(30)}${ratio(s)}`,
    );
  }
  for (const note of notes) console.log(`  ${note}`);
}
