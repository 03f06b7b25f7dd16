// The meeting's notice from the uploader (a minute that did not upload, or was refused), on every view of
// the meeting, so that no minute is lost without a word.
import { Icon } from "../../ui/Icon";

export function MeetingNotice({ notice }: { notice: string | null }) {
  if (!notice) return null;
  return (
    <div className="notice notice-warning" role="alert">
      <Icon name="info" size={15} />
      <span>{notice}</span>
    </div>
  );
}
