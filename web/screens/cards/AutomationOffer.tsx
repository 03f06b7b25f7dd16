import type { Message } from "../../data/types";
import { Markdown } from "../../ui/Markdown";
import { bodyOf } from "./payload";

export function AutomationOffer({ message }: { message: Message }) {
  return (
    <div className="offer">
      <Markdown text={bodyOf(message)} />
      <p className="card-hint">Reply here and say how often.</p>
    </div>
  );
}
