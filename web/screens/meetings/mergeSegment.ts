import type { MeetingDetail, TranscriptSegment } from "../../data/types";

/**
 * The cached meeting with an uploaded segment added: one of the same sequence and source is replaced,
 * the new one goes last (the transcript sorts for display). A meeting that is not cached stays so.
 */
export function mergeSegment(detail: MeetingDetail | undefined, segment: TranscriptSegment): MeetingDetail | undefined {
  if (!detail) return undefined;
  const others = (detail.segments ?? []).filter(
    (s) => !(s.sequence === segment.sequence && s.source === segment.source),
  );
  return { ...detail, segments: [...others, segment] };
}
