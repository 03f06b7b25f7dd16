// The tiles of a message's attachments, wrapping onto further lines.
import { FileTile } from "./FileTile";

/** A file of a message as the service describes it; only one with an id can be downloaded. */
export interface FileAttachment {
  id?: string | number;
  filename: string;
  mime: string;
  bytes: number;
  url?: string;
}

export interface FileListProps<A extends FileAttachment> {
  attachments: A[];
  onDownload: (attachment: A) => void;
  isBusy?: (attachment: A) => boolean;
}

export function FileList<A extends FileAttachment>({ attachments, onDownload, isBusy }: FileListProps<A>) {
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
