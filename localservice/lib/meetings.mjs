// Meetings and the audio chunk upload; each accepted chunk answers with its transcript "segment". An
// ended meeting is "finishing" while Vek writes its notes, then "ready" (or "failed" when it says so).
// Minutes are taken while a meeting records or is finishing, so the last ones can upload after the end:
// the notes wait while an upload of the meeting is on its way and for a while after the last one.
import { randomUUID } from "node:crypto";
import { fail, json, noContent } from "./http.mjs";
import { now, sameId } from "./world.mjs";

const MEETING_ID = /^[0-9A-Fa-f-]{1,64}$/;
const ITEM_DECISIONS = { do: "accepted", skip: "declined" };
// How long Vek waits before it writes the notes of a meeting that just ended, counted from the finish and
// from the last minute taken since.
export const NOTES_DELAY_MS = 3000;
// After an upload of a meeting that got no answer or a server error, before its end or after: the host
// sends that minute again at its next pass (every 30 s), so the notes wait for it that long.
export const NOTES_RETRY_WAIT_MS = 45_000;
const CHUNK_UPLOAD = /^\/app-api\/v1\/meetings\/([^/]+)\/chunks$/;
const TAKES_MINUTES = new Set(["recording", "finishing"]);
// The largest audio part of one chunk; a larger one is refused with 413.
export const CHUNK_AUDIO_LIMIT = 4 * 1024 * 1024;

// Writes the notes of an ended meeting once their time has come and no upload of it is on its way; asked
// whenever a meeting is read. `world.notesHeld` (a test control) keeps every meeting's notes from being written.
function settle(world, entry) {
  const { meeting } = entry;
  if (meeting.status !== "finishing" || world.notesHeld || entry.uploading > 0 || !(entry.notes_at <= Date.now())) return;
  const heard = entry.segments.filter((s) => s.status !== "failed").length;
  meeting.status = "ready";
  meeting.summary = heard ? `A meeting of ${heard} transcribed minute${heard === 1 ? "" : "s"}.` : "Nothing was heard in this meeting.";
  meeting.notes = heard ? "## Notes\n- The transcript is below." : "";
  meeting.credits_used = heard;
  if (heard) entry.action_items.push({ id: `ai-${meeting.id.slice(0, 8)}`, text: "Send the notes to everyone who joined", owner_hint: null, status: "offered", run_id: null });
}

/**
 * Told of a request as it arrives, before any control delays or holds it. For an upload of a known meeting,
 * counts it as on its way and answers what to call when it ends (the answer's status, 0 when none went out);
 * else null.
 */
export function meetingUploadArrived(world, method, pathname, { notesDelayMs = NOTES_DELAY_MS, retryWaitMs = NOTES_RETRY_WAIT_MS } = {}) {
  const match = method === "POST" ? CHUNK_UPLOAD.exec(pathname) : null;
  const entry = match ? world.meetings.get(decodeURIComponent(match[1])) : undefined;
  if (!entry) return null;
  settle(world, entry); // notes whose time had come are written: this minute comes too late
  entry.uploading = (entry.uploading ?? 0) + 1;
  let ended = false;
  return (status) => {
    if (ended) return;
    ended = true;
    entry.uploading -= 1;
    const retried = status === 0 || status >= 500;
    // Also before the end: the host may send the last minutes first and close the meeting right after.
    if (retried) entry.retry_until = Math.max(entry.retry_until ?? 0, Date.now() + retryWaitMs);
    if (entry.meeting.status !== "finishing") return;
    entry.notes_at = Math.max(entry.notes_at, Date.now() + (retried ? retryWaitMs : notesDelayMs));
  };
}

export function registerMeetings(router, { world, notesDelayMs = NOTES_DELAY_MS }) {
  const own = (session) => (entry) => sameId(entry.workspace_id, session.user.workspace_id) && sameId(entry.owner_id, session.user.id);
  const find = (session, id) => {
    const entry = world.meetings.get(id);
    if (!entry || !own(session)(entry)) fail(404, "not_found");
    settle(world, entry);
    return entry;
  };

  router.add("GET", "meetings", ({ session, query }) => {
    const before = query.get("before");
    const entries = [...world.meetings.values()].filter(own(session));
    entries.forEach((entry) => settle(world, entry));
    const list = entries.map((e) => e.meeting)
      .filter((m) => !before || m.started_at < before)
      .sort((a, b) => b.started_at.localeCompare(a.started_at));
    return json(200, list);
  });
  router.add("GET", "meetings/:id", ({ session, params }) => {
    const { meeting, segments, action_items } = find(session, params.id);
    const ordered = [...segments].sort((a, b) => a.offset_ms - b.offset_ms || a.source.localeCompare(b.source));
    return json(200, { meeting, segments: ordered, action_items });
  });
  router.add("POST", "meetings", ({ session, body }) => {
    const startedAt = typeof body?.started_at === "string" && !Number.isNaN(Date.parse(body.started_at)) ? body.started_at : null;
    if (!startedAt) fail(422, "invalid_started_at", "Something in that did not look right.");
    const meeting = {
      id: randomUUID(), title: typeof body.title === "string" ? body.title : "", started_at: startedAt, ended_at: null,
      status: "recording", user_notes: null, summary: "", notes: "", failure_reason: null, credits_used: null,
    };
    world.meetings.set(meeting.id, { workspace_id: session.user.workspace_id, owner_id: session.user.id, meeting, segments: [], action_items: [] });
    return json(201, { meeting });
  });
  router.add("PATCH", "meetings/:id", ({ session, params, body }) => {
    const { meeting } = find(session, params.id);
    if (typeof body?.title === "string") meeting.title = body.title;
    else if (typeof body?.user_notes === "string" || body?.user_notes === null) meeting.user_notes = body.user_notes;
    else fail(422, "invalid_change", "Something in that did not look right.");
    return json(200, { meeting });
  });
  router.add("POST", "meetings/:id/finish", ({ session, params, body }) => {
    const entry = find(session, params.id);
    if (!TAKES_MINUTES.has(entry.meeting.status)) fail(409, "meeting_closed", "This meeting has already ended.");
    entry.meeting.ended_at = typeof body?.ended_at === "string" ? body.ended_at : now();
    entry.meeting.status = "finishing";
    entry.notes_at = Math.max(Date.now() + notesDelayMs, entry.retry_until ?? 0);
    return noContent();
  });
  router.add("DELETE", "meetings/:id", ({ session, params }) => {
    find(session, params.id);
    world.meetings.delete(params.id);
    return noContent();
  });
  router.add("POST", "meetings/:id/action_items/:item/decision", ({ session, params, body }) => {
    const status = ITEM_DECISIONS[body?.decision];
    if (!status) fail(422, "invalid_decision", "Something in that did not look right.");
    const item = find(session, params.id).action_items.find((i) => sameId(i.id, params.item));
    if (!item) fail(404, "not_found");
    if (item.status !== "offered") fail(409, "already_decided", "That was already decided.");
    item.status = status;
    if (status === "accepted") item.run_id = `run-${Date.now()}`;
    return json(200, { action_item: item });
  });

  router.add("POST", "meetings/:id/chunks", async ({ session, params, form }) => {
    if (!MEETING_ID.test(params.id)) fail(404, "not_found");
    const entry = find(session, params.id);
    if (!TAKES_MINUTES.has(entry.meeting.status)) fail(409, "meeting_closed", "This meeting has ended, so this minute was not added.");
    if (!form) fail(422, "invalid_chunk", "This minute could not be read.");
    const number = (name) => {
      const value = form.get(name);
      return typeof value === "string" && /^\d+$/.test(value) ? Number(value) : null;
    };
    const sequence = number("sequence");
    const offsetMs = number("offset_ms");
    const durationMs = number("duration_ms");
    const source = form.get("source");
    const audio = form.get("audio");
    if (sequence === null || offsetMs === null || durationMs === null || typeof source !== "string" || !source || typeof audio === "string" || !audio) {
      fail(422, "invalid_chunk", "This minute could not be read.");
    }
    const bytes = audio.size;
    if (bytes > CHUNK_AUDIO_LIMIT) fail(413, "chunk_too_large", "This minute was too large to upload.");
    const segment = {
      source, sequence, offset_ms: offsetMs,
      status: bytes > 0 ? "done" : "failed",
      text: bytes > 0 ? `Minute ${sequence + 1} from ${source === "mic" ? "you" : "the call"} (${bytes} bytes heard).` : "",
    };
    entry.segments = entry.segments.filter((s) => !(s.source === source && s.sequence === sequence));
    entry.segments.push(segment);
    return json(201, { segment });
  });
}

export function registerMeetingControls(router, { world }) {
  // Held: no meeting's notes are written. Let go: the notes of every meeting that waits for them are
  // written at its next read (the demo's meeting that never gets its notes still does not).
  router.add("POST", "notes", ({ body }) => {
    if (typeof body?.hold !== "boolean") fail(422, "invalid_hold", "hold must be true or false");
    world.notesHeld = body.hold;
    if (!body.hold) {
      for (const entry of world.meetings.values()) {
        if (entry.meeting.status === "finishing" && Number.isFinite(entry.notes_at)) entry.notes_at = Date.now();
      }
    }
    return noContent();
  });
}
