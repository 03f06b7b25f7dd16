// The tiles of a message's attachments, wrapping onto further lines.
import type { MessageAttachment } from "../data/types";
import { FileTile } from "./FileTile";

export interface FileListProps {
  attachments: MessageAttachment[];
  onDownload: (attachment: MessageAttachment) => void;
  isBusy?: (attachment: MessageAttachment) => boolean;
}

export function FileList({ attachments, onDownload, isBusy }: FileListProps) {
  if (attachments.length === 0) return null;
  return (
    <div className="file-list">
      {attachments.map((a, position) => (
        <FileTile
          key={a.id != null ? String(a.id) : `${a.filename}-${position}`}
          filename={a.filename}
          mime={a.mime}
          bytes={a.bytes}
          imageUrl={a.url}
          busy={isBusy ? isBusy(a) : false}
          onOpen={a.id != null || a.url ? () => onDownload(a) : null}
        />
      ))}
    </div>
  );
}
