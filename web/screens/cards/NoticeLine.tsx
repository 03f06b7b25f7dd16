import type { Message } from "../../data/types";
import { Icon } from "../../ui/Icon";
import { Markdown } from "../../ui/Markdown";
import { bodyOf, noticeTone } from "./payload";

export function NoticeLine({ message }: { message: Message }) {
  const tone = noticeTone(message.payload);
  return (
    <div className={`notice notice-${tone}`} role={tone === "warning" ? "status" : undefined}>
      <Icon name="info" size={15} />
      <Markdown text={bodyOf(message)} />
    </div>
  );
}
