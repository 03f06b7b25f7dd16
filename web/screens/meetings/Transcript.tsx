// What was said, minute by minute: "Me" for this computer's microphone, "Them" for everyone else.
import { useEffect, useId, useRef } from "react";
import type { TranscriptSegment } from "../../data/types";
import { formatDuration, minutesOfAudio } from "./meetingText";

export interface TranscriptProps {
  segments: TranscriptSegment[];
  live?: boolean;
  pending?: number;
}

/** By start time; at the same time the user's own microphone first. */
export function sortSegments(segments: readonly TranscriptSegment[]): TranscriptSegment[] {
  const mine = (s: TranscriptSegment) => (s.source === "mic" ? 0 : 1);
  return [...segments].sort((a, b) => a.offset_ms - b.offset_ms || mine(a) - mine(b));
}

function lineText(segment: TranscriptSegment) {
  if (segment.status === "failed")
    return <span className="transcript-missing">This minute could not be transcribed.</span>;
  if (!segment.text) return <span className="transcript-missing">Nothing said.</span>;
  return segment.text;
}

export function Transcript({ segments, live = false, pending = 0 }: TranscriptProps) {
  const headingId = useId();
  const lines = sortSegments(segments);
  const end = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (live) end.current?.scrollIntoView?.({ block: "end" });
  }, [live, lines.length]);

  return (
    <section className="transcript" aria-labelledby={headingId}>
      {/* In a finished meeting the disclosure around it already shows the name. */}
      <h2 className={live ? "transcript-head" : "transcript-head sr-only"} id={headingId}>
        Transcript
      </h2>
      {lines.length > 0 && (
        <ol className="transcript-lines" aria-live={live ? "polite" : undefined}>
          {lines.map((segment) => (
            <li key={`${segment.source}:${segment.sequence}`} className={`transcript-line source-${segment.source}`}>
              <span className="transcript-meta">
                <span className="transcript-who">{segment.source === "mic" ? "Me" : "Them"}</span>{" "}
                <span className="transcript-at">{formatDuration(segment.offset_ms)}</span>
              </span>
              <span className="transcript-text">{lineText(segment)}</span>
            </li>
          ))}
        </ol>
      )}
      {live && lines.length === 0 && (
        <p className="transcript-hint">The transcript shows up here about a minute after people speak.</p>
      )}
      {pending > 0 && (
        <p className="transcript-hint">{minutesOfAudio(pending, "is waiting to upload.", "are waiting to upload.")}</p>
      )}
      {live && <div ref={end} className="transcript-end" />}
    </section>
  );
}
