import { useEffect, useState } from "react";
import { formatBytes } from "../../ui/format";
import { Icon } from "../../ui/Icon";

/** A thumbnail for a picture, while the chip shows it; the address is released with the chip. */
function useThumbnail(file: File): string | null {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    if (!file.type.startsWith("image/") || typeof URL.createObjectURL !== "function") {
      setUrl(null);
      return;
    }
    const made = URL.createObjectURL(file);
    setUrl(made);
    return () => URL.revokeObjectURL(made);
  }, [file]);
  return url;
}

/** One file waiting to be sent with the message. */
export function FileChip({ file, onRemove }: { file: File; onRemove: () => void }) {
  const thumbnail = useThumbnail(file);
  return (
    <li className="chip">
      {thumbnail ? (
        <img className="chip-thumb" src={thumbnail} alt="" />
      ) : (
        <span className="chip-icon">
          <Icon name="file" size={15} />
        </span>
      )}
      <span className="chip-meta">
        <span className="chip-name">{file.name}</span>
        <span className="chip-size">{formatBytes(file.size)}</span>
      </span>
      <button type="button" className="chip-remove" aria-label={`Remove ${file.name}`} onClick={onRemove}>
        <Icon name="x" size={14} />
      </button>
    </li>
  );
}
