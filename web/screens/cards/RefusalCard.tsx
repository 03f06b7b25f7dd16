import type { Message } from "../../data/types";
import { Icon } from "../../ui/Icon";
import { Markdown } from "../../ui/Markdown";
import { bodyOf } from "./payload";

export function RefusalCard({ message }: { message: Message }) {
  return (
    <div className="card refusal">
      <div className="card-kicker">
        <Icon name="lock" size={13} />
        Left alone
      </div>
      <Markdown text={bodyOf(message)} />
    </div>
  );
}
