import { useApi } from "../../data/app";
import { useDownloads } from "../../data/downloads";
import type { MessageAttachment } from "../../data/types";
import { FileList } from "../../ui/FileList";

/** A message's attachments; each row keeps its own set of downloads under way. */
export function RowFiles({ attachments }: { attachments: MessageAttachment[] }) {
  const api = useApi();
  const downloads = useDownloads();
  return (
    <FileList
      attachments={attachments}
      isBusy={(a) => a.id != null && downloads.busy(String(a.id))}
      onDownload={(a) => {
        if (a.id == null) return;
        const id = a.id;
        downloads.start(String(id), a.filename, () => api.downloadArtifact(id));
      }}
    />
  );
}
