// Which card stands for a message's kind. A kind the client does not know, and a payload of the
// wrong shape, give no card: the row then shows the body as Markdown.
import type { ReactElement } from "react";
import type { Message } from "../../data/types";
import { AnswerCard } from "./AnswerCard";
import { ApprovalCard } from "./ApprovalCard";
import { AutomationOffer } from "./AutomationOffer";
import { ConnectionCard } from "./ConnectionCard";
import { DelegationCard } from "./DelegationCard";
import { MeetingItemsCard } from "./MeetingItemsCard";
import { readMeetingItems } from "./meetingItemsPayload";
import { MemoryListCard } from "./MemoryListCard";
import { MemoryReceipt } from "./MemoryReceipt";
import { NoticeLine } from "./NoticeLine";
import { PageCard } from "./PageCard";
import { bodyOf, isPayloadObject, type PayloadObject } from "./payload";
import { QuietLine } from "./QuietLine";
import { RefusalCard } from "./RefusalCard";
import { WorkingCard } from "./WorkingCard";

type CardMaker = (message: Message, payload: PayloadObject | null) => ReactElement | null;

/** Kinds whose card needs the payload to be an object. */
const NEEDS_OBJECT: Record<string, (message: Message, payload: PayloadObject) => ReactElement | null> = {
  working: (m, p) => <WorkingCard message={m} payload={p} />,
  approval: (m, p) => <ApprovalCard message={m} payload={p} />,
  connection: (m, p) => <ConnectionCard message={m} payload={p} />,
  delegation: (m, p) => <DelegationCard message={m} payload={p} />,
  memory_receipt: (m, p) => <MemoryReceipt message={m} payload={p} />,
  memory_list: (_m, p) => <MemoryListCard payload={p} />,
  skill_receipt: (m) => <QuietLine icon="sparkle" text={bodyOf(m)} />,
  scope_refusal: (m) => <RefusalCard message={m} />,
  automation_offer: (m) => <AutomationOffer message={m} />,
  page: (m, p) => <PageCard message={m} payload={p} />,
  meeting_action_items: (m, p) => {
    const items = readMeetingItems(p);
    return items && <MeetingItemsCard message={m} payload={items} />;
  },
};

/** Kinds whose card stands with any payload, or none. */
const ANY_PAYLOAD: Record<string, CardMaker> = {
  answer: (m, p) => <AnswerCard message={m} payload={p} />,
  private_answer: (m, p) => <AnswerCard message={m} payload={p} privateAnswer />,
  standing_instructions: (m) => <QuietLine icon="info" text={bodyOf(m)} />,
  notice: (m) => <NoticeLine message={m} />,
};

const own = (table: object, kind: unknown): kind is string =>
  typeof kind === "string" && Object.prototype.hasOwnProperty.call(table, kind);

export function cardForKind(message: Message): ReactElement | null {
  const { kind, payload } = message;
  const object = isPayloadObject(payload) ? payload : null;
  if (own(ANY_PAYLOAD, kind)) return ANY_PAYLOAD[kind](message, object);
  if (own(NEEDS_OBJECT, kind) && object) return NEEDS_OBJECT[kind](message, object);
  return null;
}
