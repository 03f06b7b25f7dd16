// Deleting a finished meeting takes two steps in place; the recorder drops what it still holds of it.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useApi, useStillShownSession } from "../../data/app";
import { queryKeys } from "../../data/queryKeys";
import { navigate } from "../../data/router";
import { useSessionApi } from "../../data/sessionApi";
import { recorderFor } from "../../desktop/recorder";
import { Button } from "../../ui/Button";
import { meetingErrorText } from "./meetingText";

export function DeleteMeeting({ meetingId }: { meetingId: string }) {
  const api = useApi();
  const sessionApi = useSessionApi();
  const queryClient = useQueryClient();
  const stillShown = useStillShownSession();
  const [confirming, setConfirming] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const remove = async () => {
    setDeleting(true);
    setError(null);
    try {
      await sessionApi.deleteMeeting(meetingId);
      void recorderFor(api)
        .discard(meetingId)
        .catch(() => {});
      // Signed out meanwhile: the next session keeps its cache and its place.
      if (!stillShown()) return;
      queryClient.removeQueries({ queryKey: queryKeys.meeting(meetingId), exact: true });
      await queryClient.invalidateQueries({ queryKey: queryKeys.meetings }, { throwOnError: true });
      if (!stillShown()) return;
      navigate({ view: { name: "meetings" } }, { replace: true });
    } catch (failure) {
      setError(meetingErrorText(failure, "The meeting was not deleted. Try again."));
      setDeleting(false);
    }
  };

  return (
    <>
      {confirming ? (
        <div className="row-confirm">
          <Button variant="danger-quiet" size="sm" busy={deleting} onClick={() => void remove()}>
            Delete for good
          </Button>
          <Button variant="ghost" size="sm" disabled={deleting} onClick={() => setConfirming(false)}>
            Keep it
          </Button>
        </div>
      ) : (
        <div>
          <Button variant="ghost" size="sm" onClick={() => setConfirming(true)}>
            Delete meeting
          </Button>
        </div>
      )}
      {error && (
        <p className="field-error" role="alert">
          {error}
        </p>
      )}
    </>
  );
}
