// One attachment or artifact: an image preview, a tile that downloads, or a static tile.
import { fileKindLabel, fileKindTone } from "./fileKind";
import { formatBytes } from "./format";
import { Icon } from "./Icon";

export interface FileTileProps {
  filename: string;
  mime: string;
  bytes: number;
  onOpen?: (() => void) | null;
  actionLabel?: string;
  imageUrl?: string | null;
  busy?: boolean;
}

function sizeText(bytes: number): string {
  return formatBytes(Number.isFinite(bytes) && bytes >= 0 ? bytes : 0);
}

export function FileTile({
  filename,
  mime,
  bytes,
  onOpen,
  actionLabel = "Download",
  imageUrl,
  busy = false,
}: FileTileProps) {
  const label = fileKindLabel(mime, filename);
  const size = sizeText(bytes);
  if (imageUrl && label === "Image") {
    return (
      <button
        type="button"
        className="file-image"
        aria-label={`${filename}, ${size}`}
        aria-busy={busy || undefined}
        onClick={onOpen ?? undefined}
      >
        <img src={imageUrl} alt="" draggable={false} />
      </button>
    );
  }
  const body = (
    <>
      <span className={`file-icon tone-${fileKindTone(label)}`}>
        <Icon name="file" size={18} />
      </span>
      {/* Spaced, and the dot not read out, so the label announced holds the words shown. */}
      <span className="file-meta">
        <span className="file-name">{filename}</span>{" "}
        <span className="file-sub">
          {label} <span aria-hidden="true">·</span> {size}
        </span>
      </span>
    </>
  );
  if (onOpen) {
    return (
      <button
        type="button"
        className={busy ? "file-tile is-busy" : "file-tile"}
        aria-label={`${actionLabel} ${filename}, ${label}, ${size}`}
        aria-busy={busy || undefined}
        onClick={onOpen}
      >
        {body}
        <span className="file-action" aria-hidden="true">
          {busy ? <span className="spinner" /> : <Icon name="download" size={16} />}
        </span>
      </button>
    );
  }
  return (
    <div className="file-tile is-static" role="group" aria-label={`${filename}, ${label}, ${size}`}>
      {body}
    </div>
  );
}
