import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fileKindLabel, fileKindTone } from "./fileKind";
import { FileList, type FileAttachment } from "./FileList";
import { FileTile } from "./FileTile";

afterEach(cleanup);

describe("fileKindLabel", () => {
  it.each([
    ["image/png", "shot.png", "Image"],
    ["", "report.PDF", "PDF"],
    ["application/pdf", "x", "PDF"],
    ["text/csv", "data.csv", "CSV"],
    ["application/vnd.ms-excel", "old.xls", "Spreadsheet"],
    ["application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "q.xlsx", "Spreadsheet"],
    ["", "numbers.csv", "CSV"],
    ["application/vnd.openxmlformats-officedocument.wordprocessingml.document", "plan.docx", "Document"],
    ["application/msword", "plan", "Document"],
    ["", "notes.doc", "Document"],
    ["application/vnd.openxmlformats-officedocument.presentationml.presentation", "deck.pptx", "Slides"],
    ["application/vnd.ms-powerpoint", "deck", "Slides"],
    ["", "deck.ppt", "Slides"],
    ["application/zip", "a.zip", "Archive"],
    ["application/x-7z-compressed", "a.7z", "Archive"],
    ["text/plain", "readme", "Text"],
    ["", "notes", "NOTES"],
    ["application/octet-stream", "tool.tar.gz", "GZ"],
    ["", "", "File"],
    ["", "trailing.", "File"],
  ])("%j %j is %j", (mime, name, label) => {
    expect(fileKindLabel(mime, name)).toBe(label);
  });

  it.each([
    ["PDF", "coral"],
    ["Spreadsheet", "ok"],
    ["CSV", "ok"],
    ["Image", "amber"],
    ["Slides", "orange"],
    ["ZIP", "orange"],
  ])("%s has tone %s", (label, tone) => {
    expect(fileKindTone(label)).toBe(tone);
  });
});

describe("FileTile", () => {
  it("downloads from a labelled tile that shows a spinner while busy", () => {
    const open = vi.fn();
    const { rerender } = render(
      <FileTile filename="report.pdf" mime="application/pdf" bytes={2_516_582} onOpen={open} />,
    );
    const tile = screen.getByRole("button", { name: "Download report.pdf, PDF, 2.4 MB" });
    expect(tile.querySelector(".file-icon")?.className).toBe("file-icon tone-coral");
    expect(tile.querySelector(".file-sub")?.textContent).toBe("PDF · 2.4 MB");
    fireEvent.click(tile);
    expect(open).toHaveBeenCalledTimes(1);
    rerender(<FileTile filename="report.pdf" mime="application/pdf" bytes={2_516_582} onOpen={open} busy />);
    expect(tile.className).toBe("file-tile is-busy");
    expect(tile.getAttribute("aria-busy")).toBe("true");
    expect(tile.querySelector(".file-action .spinner")).not.toBeNull();
  });

  it("is a static group without an action", () => {
    render(<FileTile filename="a.txt" mime="text/plain" bytes={12} />);
    const tile = screen.getByRole("group", { name: "a.txt, Text, 12 B" });
    expect(tile.className).toBe("file-tile is-static");
    expect(tile.querySelector(".file-action")).toBeNull();
  });
});

describe("FileList", () => {
  const png = { filename: "shot.png", mime: "image/png", bytes: 2048 };
  it("previews images with a url, downloads those with an id, and leaves the rest static", () => {
    const download = vi.fn();
    const attachments: FileAttachment[] = [
      { ...png, id: 1, url: "https://files.example/shot.png" },
      { ...png, id: 2 },
      { filename: "a.txt", mime: "text/plain", bytes: 5 },
    ];
    const { container } = render(
      <FileList attachments={attachments} onDownload={download} isBusy={(a) => a.id === 2} />,
    );
    const preview = screen.getByRole("button", { name: "shot.png, 2 KB" });
    expect(preview.className).toBe("file-image");
    expect(preview.querySelector("img")?.getAttribute("src")).toBe("https://files.example/shot.png");
    const tile = screen.getByRole("button", { name: "Download shot.png, Image, 2 KB" });
    expect(tile.getAttribute("aria-busy")).toBe("true");
    screen.getByRole("group", { name: "a.txt, Text, 5 B" });
    fireEvent.click(preview);
    fireEvent.click(tile);
    expect(download.mock.calls.map(([a]) => a.id)).toEqual([1, 2]);
    expect(container.querySelectorAll(".file-list > *")).toHaveLength(3);
  });

  it("renders nothing for no attachments", () => {
    const { container } = render(<FileList attachments={[]} onDownload={() => {}} />);
    expect(container.innerHTML).toBe("");
  });
});
