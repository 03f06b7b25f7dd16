// Vek's answer: its text, the files it made, what it cost, and the one free rerun.
import { useApi } from "../../data/app";
import { useDownloads } from "../../data/downloads";
import type { Message } from "../../data/types";
import { FileTile } from "../../ui/FileTile";
import { Icon } from "../../ui/Icon";
import { Markdown } from "../../ui/Markdown";
import { FreeRerun } from "./FreeRerun";
import { bodyOf, readAnswer, type PayloadObject } from "./payload";
import { stripReceipt } from "./stripReceipt";

export interface AnswerCardProps {
  message: Message;
  payload: PayloadObject | null;
  privateAnswer?: boolean;
}

export function AnswerCard({ message, payload, privateAnswer = false }: AnswerCardProps) {
  const api = useApi();
  const downloads = useDownloads();
  const { artifacts, receipt } = readAnswer(payload);
  const text = stripReceipt(bodyOf(message), receipt);
  return (
    <div className="answer">
      {privateAnswer && (
        <p className="private-note">
          <Icon name="lock" size={13} />
          Only you can see this
        </p>
      )}
      {text.trim() !== "" && <Markdown text={text} />}
      {artifacts.length > 0 && (
        <div className="file-list">
          {artifacts.map((a, position) => {
            const id = a.id;
            const key = id !== null ? String(id) : null;
            return (
              <FileTile
                key={key ?? `${a.filename}-${position}`}
                filename={a.filename}
                mime={a.mime}
                bytes={a.bytes}
                busy={key !== null && downloads.busy(key)}
                onOpen={
                  id !== null && key !== null
                    ? () => downloads.start(key, a.filename, () => api.downloadArtifact(id))
                    : null
                }
              />
            );
          })}
        </div>
      )}
      {receipt !== "" && <p className="receipt">{receipt}</p>}
      {payload && <FreeRerun message={message} payload={payload} />}
    </div>
  );
}
