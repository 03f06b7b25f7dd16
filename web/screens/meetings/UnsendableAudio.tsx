// Audio on this computer that the service refused to the signed-in user: it is not waiting to upload for
// them. It stays in case whoever recorded it signs in here, unless the person discards it (two steps).
import { useState } from "react";
import { useApi } from "../../data/app";
import { forgetUnsendableAudio, useUnsendableAudio } from "../../desktop/meetingStores";
import { recorderFor } from "../../desktop/recorder";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";

function unsendableText(minutes: number): string {
  return minutes === 1
    ? "1 minute of audio on this computer belongs to no meeting of yours, so it was not sent. It stays here in case whoever recorded it signs in."
    : `${minutes} minutes of audio on this computer belong to no meeting of yours, so they were not sent. They stay here in case whoever recorded them signs in.`;
}

export function UnsendableAudio() {
  const api = useApi();
  const unsendable = useUnsendableAudio();
  const [confirming, setConfirming] = useState(false);
  const [discarding, setDiscarding] = useState(false);
  const meetingIds = Object.keys(unsendable);
  if (meetingIds.length === 0) return null;
  const minutes = meetingIds.reduce((sum, id) => sum + unsendable[id], 0);

  const discard = async () => {
    setDiscarding(true);
    const recorder = recorderFor(api);
    await Promise.allSettled(meetingIds.map((id) => recorder.discard(id)));
    forgetUnsendableAudio(meetingIds);
    setDiscarding(false);
    setConfirming(false);
  };

  return (
    <div className="notice unsendable-audio" role="status">
      <Icon name="info" size={15} />
      <span>{unsendableText(minutes)}</span>
      {confirming ? (
        <span className="row-confirm">
          <Button variant="danger-quiet" size="sm" busy={discarding} onClick={() => void discard()}>
            Discard for good
          </Button>
          <Button variant="ghost" size="sm" disabled={discarding} onClick={() => setConfirming(false)}>
            Keep it
          </Button>
        </span>
      ) : (
        <Button variant="ghost" size="sm" onClick={() => setConfirming(true)}>
          Discard
        </Button>
      )}
    </div>
  );
}
