// The limits on the files of one message, and the notice that names what was left out.
import { formatBytes } from "../../ui/format";

export const MAX_ATTACHMENTS = 10;
export const MAX_ATTACHMENT_BYTES = 10 * 1024 * 1024;

/** What a file needs to be attached: the platform's File has these and more. */
export interface AttachableFile {
  name: string;
  size: number;
  type: string;
}

export function fitAttachments<F extends AttachableFile>(
  current: readonly F[],
  added: readonly F[],
): { files: F[]; notice: string | null } {
  const files = current.slice();
  let total = files.reduce((sum, f) => sum + f.size, 0);
  const tooMany: F[] = [];
  const tooLarge: F[] = [];
  for (const file of added) {
    if (files.length >= MAX_ATTACHMENTS) tooMany.push(file);
    else if (total + file.size > MAX_ATTACHMENT_BYTES) tooLarge.push(file);
    else {
      files.push(file);
      total += file.size;
    }
  }
  const parts: string[] = [];
  if (tooMany.length === 1) parts.push(`You can attach up to 10 files. ${tooMany[0].name} was left out.`);
  else if (tooMany.length > 1) parts.push(`You can attach up to 10 files. ${tooMany.length} files were left out.`);
  if (tooLarge.length === 1) {
    const file = tooLarge[0];
    parts.push(`Files can add up to 10 MB per message. ${file.name} (${formatBytes(file.size)}) was left out.`);
  } else if (tooLarge.length > 1) {
    parts.push(`Files can add up to 10 MB per message. ${tooLarge.length} files were left out.`);
  }
  return { files, notice: parts.length > 0 ? parts.join(" ") : null };
}

/** A pasted picture gets a name that tells it apart from the next one. */
export function namePastedFile(file: File, now: Date = new Date()): File {
  if (file.name && file.name !== "image.png") return file;
  const time = now.toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });
  return new File([file], `Pasted image ${time}.png`, { type: file.type, lastModified: file.lastModified });
}
