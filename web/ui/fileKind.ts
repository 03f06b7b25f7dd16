// What kind of file a tile shows, from its MIME type and name, and the colour of its icon.

export type FileTone = "orange" | "ok" | "coral" | "amber";

function extensionOf(filename: string): string {
  const dot = filename.lastIndexOf(".");
  return (dot < 0 ? filename : filename.slice(dot + 1)).toLowerCase();
}

/**
 * The first matching rule names the kind. Slides are tested before documents: the MIME type of a
 * .pptx file holds "document" ("...officedocument.presentationml.presentation").
 */
export function fileKindLabel(mime: string, filename: string): string {
  const type = mime ?? "";
  const ext = extensionOf(filename ?? "");
  const has = (...parts: string[]) => parts.some((p) => type.includes(p));
  if (type.startsWith("image/")) return "Image";
  if (type === "application/pdf" || ext === "pdf") return "PDF";
  if (has("sheet", "excel", "csv") || ["xlsx", "xls", "csv"].includes(ext)) {
    return ext === "csv" ? "CSV" : "Spreadsheet";
  }
  if (has("presentation", "powerpoint") || ext === "ppt" || ext === "pptx") return "Slides";
  if (has("word", "document") || ext === "doc" || ext === "docx") return "Document";
  if (has("zip", "compressed")) return "Archive";
  if (type.startsWith("text/")) return "Text";
  if (ext !== "") return ext.toUpperCase();
  return "File";
}

export function fileKindTone(label: string): FileTone {
  if (label === "PDF") return "coral";
  if (label === "Spreadsheet" || label === "CSV") return "ok";
  if (label === "Image") return "amber";
  return "orange";
}
