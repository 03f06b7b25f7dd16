// A record link takes the signed-in window to the recording or to the Meetings page; it stays pending
// there for the start form, and lapses once the user goes elsewhere.
import { useEffect, useRef } from "react";
import { useApi } from "../../data/app";
import { useNav } from "../../data/router";
import { recordIntent, useRecordIntent } from "../../desktop/meetingStores";
import { openRecordingOrMeetings } from "./openRecordingOrMeetings";

export function useRecordIntentRouting(): void {
  const api = useApi();
  const intent = useRecordIntent();
  const viewName = useNav().view.name;
  const routed = useRef(false);

  useEffect(() => {
    if (!intent) return;
    routed.current = false;
    let current = true;
    void openRecordingOrMeetings(api).then(() => {
      if (current) routed.current = true;
    });
    return () => {
      current = false;
    };
  }, [intent, api]);

  useEffect(() => {
    if (routed.current && viewName !== "meetings") recordIntent.clear();
  }, [viewName]);
}
