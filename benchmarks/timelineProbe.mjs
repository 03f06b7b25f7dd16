// What timeline_compare.mjs puts in the page before the client's own scripts: the session where the client
// keeps it outside the desktop host, observers of long tasks and of input delays, and a sampler that looks,
// every animation frame, at the rows in view of the message log. It reads only what every build of the client
// shares: the log `.msg-scroll`, its rows `article.msg[data-id]`, and the blocks beside them.
export function installProbe({ token, tokenKey, watchFromStart }) {
  if (token) sessionStorage.setItem(tokenKey, token);
  const tl = { longTasks: [], events: [], frames: [], clicks: [], watch: null };
  window.__tl = tl;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) tl.longTasks.push([e.startTime, e.duration]);
  }).observe({ type: "longtask", buffered: true });
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) tl.events.push([e.name, e.startTime, e.duration]);
    }).observe({ type: "event", durationThreshold: 16, buffered: true });
    tl.eventTiming = true;
  } catch {
    tl.eventTiming = false;
  }
  addEventListener("click", (event) => tl.clicks.push(event.timeStamp), true);
  // Chromium's own account of blocks that moved between two painted frames: the rows a person saw jump.
  tl.shifts = [];
  const inLog = (node) => (node?.nodeType === 1 ? node : node?.parentElement)?.closest(".msg-scroll");
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) if (e.sources.some((s) => inLog(s.node))) tl.shifts.push(e.startTime);
    }).observe({ type: "layout-shift", buffered: true });
  } catch {
    tl.shifts = null;
  }

  // Blocks a reader sees beside the rows; anything else is walked into, and a leaf with text covers too.
  const COVER = '[role="separator"], .day-divider, .intro, .thread-count';
  function blocks(scroll) {
    const rows = [];
    const covers = [];
    const walk = (parent) => {
      for (let el = parent.firstElementChild; el; el = el.nextElementSibling) {
        if (el.matches("article.msg")) {
          rows.push(el);
          covers.push(el);
        } else if (el.matches(COVER)) covers.push(el);
        else if (el.firstElementChild) walk(el);
        else if (el.textContent.trim() !== "") covers.push(el);
      }
    };
    walk(scroll);
    return { rows, covers };
  }

  function sample(now) {
    const w = tl.watch;
    const scroll = document.querySelector(".msg-scroll");
    // A list kept unseen (its rows drawn, not yet shown) shows a person nothing of them.
    if (!scroll || getComputedStyle(scroll).opacity === "0") {
      w.lastKey = null;
      return;
    }
    const box = scroll.getBoundingClientRect();
    const top = box.top + scroll.clientTop;
    const bottom = top + scroll.clientHeight;
    const { rows, covers } = blocks(scroll);
    let key = "";
    let shown = 0;
    for (const row of rows) {
      if (!w.accepts(row.dataset.id)) continue;
      const r = row.getBoundingClientRect();
      if (r.bottom <= top || r.top >= bottom) continue;
      shown++;
      w.seen.add(row.dataset.id);
      key += `${row.dataset.id}:${Math.round(r.top - top)}:${Math.round(r.height)}:${row.textContent.length};`;
    }
    w.paneWidth = scroll.clientWidth;
    if (w.first === null) {
      if (shown === 0) return;
      w.first = now;
      w.lastChange = now;
      w.lastKey = key;
    } else if (key !== w.lastKey) {
      w.changes.push(now);
      w.lastChange = now;
      w.framesSinceChange = 0;
      w.lastKey = key;
    } else w.framesSinceChange++;
    // The tallest stretch of the view that no block covers; above the content only when it fills the view.
    const spans = [];
    for (const el of covers) {
      const r = el.getBoundingClientRect();
      if (r.bottom > top && r.top < bottom && r.height > 0)
        spans.push([Math.max(r.top, top), Math.min(r.bottom, bottom)]);
    }
    spans.sort((a, b) => a[0] - b[0]);
    const short = scroll.scrollHeight <= scroll.clientHeight + 1;
    let cursor = short && spans.length > 0 ? spans[0][0] : top;
    let blank = 0;
    for (const [from, to] of spans) {
      blank = Math.max(blank, from - cursor);
      cursor = Math.max(cursor, to);
    }
    blank = Math.max(blank, bottom - cursor);
    w.blanks.push([now, Math.round(blank)]);
    // The conversation's start in view: a virtual list keeps it drawn above the view while it holds a
    // correction for the wheel (the rows an older page put in front), and the browser's top is not the list's.
    const intro = scroll.querySelector(".intro")?.getBoundingClientRect();
    w.atTop = scroll.scrollTop <= 0 && intro !== undefined && intro.bottom > top && intro.top < bottom;
  }

  // Frames are timed as their script runs, not by the frame's own timestamp: after a long task Chromium hands
  // the callbacks the time the frame was due, before the task, which would count rows drawn by the task as
  // shown before it ran. The rows are looked at in a task after the frame, once it has laid out, run its
  // resize observers (a virtual list places its rows there) and painted. A task between the frame and the
  // look may have changed them since (the next frame shows that), so a change counted here may never have
  // been painted: the painted shifts above tell.
  const frame = () => {
    tl.frames.push(performance.now());
    if (tl.watch) setTimeout(() => tl.watch && sample(performance.now()));
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);

  /**
   * Starts looking at the rows in view: all, those of the ids given, or ({ after }) those of ids above one.
   * Answers the page's time.
   */
  tl.startWatch = (rows) => {
    const ids = Array.isArray(rows) ? new Set(rows.map(String)) : null;
    tl.watch = {
      accepts: (id) => (ids ? ids.has(id) : rows?.after === undefined || Number(id) > rows.after),
      first: null,
      lastChange: null,
      changes: [],
      framesSinceChange: 0,
      lastKey: null,
      blanks: [],
      paneWidth: null,
      atTop: false,
      seen: new Set(),
    };
    return performance.now();
  };
  // A row in view still waiting for its body (marked busy, or an empty body) is not final, however long
  // it stays as it is.
  const pending = () => {
    const scroll = document.querySelector(".msg-scroll");
    if (!scroll) return 0;
    const box = scroll.getBoundingClientRect();
    return blocks(scroll).rows.filter((row) => {
      const r = row.getBoundingClientRect();
      if (r.bottom <= box.top || r.top >= box.bottom || !tl.watch.accepts(row.dataset.id)) return false;
      return row.querySelector('[aria-busy="true"], .md:empty') !== null;
    }).length;
  };
  tl.status = () => {
    const w = tl.watch;
    return {
      now: performance.now(),
      first: w.first,
      lastChange: w.lastChange,
      framesSinceChange: w.framesSinceChange,
      pending: pending(),
      atTop: w.atTop,
      seen: w.seen.size,
    };
  };
  /** The figures of the watch from `since` (page time) until `until`. */
  tl.figures = (since, until) => {
    const w = tl.watch;
    const within = (start, duration) => start + duration > since && start < until;
    const longest = Math.max(0, ...tl.longTasks.filter(([s, d]) => within(s, d)).map(([, d]) => d));
    const keys = tl.events.filter(
      ([name, s]) => ["keydown", "keypress", "input"].includes(name) && s >= since && s < until,
    );
    const frames = tl.frames.filter((t) => t >= since && t <= until);
    let slowFrames = 0;
    for (let i = 1; i < frames.length; i++) if (frames[i] - frames[i - 1] > 50) slowFrames++;
    const final = w.lastChange ?? until;
    const blanks = w.blanks.filter(([t]) => t <= final).map(([, b]) => b);
    return {
      first: w.first === null ? null : w.first - since,
      final: w.lastChange === null ? null : w.lastChange - since,
      changes: w.changes.filter((t) => t <= final).length,
      shifts: tl.shifts && tl.shifts.filter((t) => t >= since && t <= until).length,
      blank: blanks.length ? Math.max(...blanks) : null,
      blankAll: w.blanks.length ? Math.max(...w.blanks.map(([, b]) => b)) : null,
      longest,
      keyDelay: Math.max(0, ...keys.map(([, , d]) => d)),
      eventTiming: tl.eventTiming,
      slowFrames,
      paneWidth: w.paneWidth,
      seen: w.seen.size,
    };
  };
  if (watchFromStart) tl.startWatch(null);
}
