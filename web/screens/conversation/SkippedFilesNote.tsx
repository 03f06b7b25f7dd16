import { skippedFilesText, useSkippedFiles } from "../../data/skippedFiles";
import { Icon } from "../../ui/Icon";

/** The files the service did not keep when this message was sent, if any. */
export function SkippedFilesNote({ messageId }: { messageId: number }) {
  const skipped = useSkippedFiles(messageId);
  if (!skipped || skipped.length === 0) return null;
  return (
    <p className="skipped-note" role="note">
      <Icon name="info" size={13} />
      {skippedFilesText(skipped)}
    </p>
  );
}
