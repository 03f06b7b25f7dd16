import { describe, expect, it, vi } from "vitest";
import { message, renderCards } from "./testKit";

vi.mock("../../desktop/bridge", async (original) => ({
  ...(await original<typeof import("../../desktop/bridge")>()),
  openInBrowser: vi.fn(async () => {}),
}));

// What the body area shows: the card's own element, or the body as Markdown alone.
const MARKDOWN = "markdown";
function shown(row: HTMLElement): string {
  const first = row.firstElementChild as HTMLElement;
  if (first.matches("div.md")) return MARKDOWN;
  return [first.tagName.toLowerCase(), ...first.classList].join(".");
}

const items = [{ id: "ai-1", text: "Book the room", owner_hint: null, status: "offered", run_id: null }];

describe("cardForKind", () => {
  it.each([
    ["text", null, MARKDOWN],
    ["working", { state: "working", lines: [] }, "div.working"],
    ["working", { state: "finished" }, "div.working.working-done.state-finished"],
    ["working", null, MARKDOWN],
    ["working", "working", MARKDOWN],
    ["working", [{ state: "working" }], MARKDOWN],
    ["answer", null, "div.answer"],
    ["answer", 42, "div.answer"],
    ["private_answer", { visible_to_user_id: 11 }, "div.answer"],
    ["approval", { pending_action_id: "pa-1", status: "pending" }, "section.card.approval.is-pending"],
    ["approval", { status: "approved" }, "section.card.approval.is-decided"],
    ["approval", null, MARKDOWN],
    ["connection", { status: "requested", connector_id: "github" }, "section.card.connection"],
    ["connection", "github", MARKDOWN],
    ["delegation", { grant_id: "g", status: "pending" }, "section.card.delegation"],
    ["delegation", null, MARKDOWN],
    ["memory_receipt", {}, "div.memory"],
    ["memory_receipt", { pending_contradiction: true, previous_content: "Tuesdays" }, "div.memory.card.memory-ask"],
    ["memory_receipt", null, MARKDOWN],
    ["memory_list", { memories: [] }, "div.card.memory-list"],
    ["memory_list", null, MARKDOWN],
    ["skill_receipt", {}, "div.quiet-line"],
    ["skill_receipt", null, MARKDOWN],
    ["standing_instructions", null, "div.quiet-line"],
    ["scope_refusal", {}, "div.card.refusal"],
    ["scope_refusal", null, MARKDOWN],
    ["automation_offer", {}, "div.offer"],
    ["automation_offer", null, MARKDOWN],
    ["notice", null, "div.notice.notice-info"],
    ["notice", { tone: "warning" }, "div.notice.notice-warning"],
    ["notice", { tone: "loud" }, "div.notice.notice-info"],
    ["page", { status: "published", family: "launch-recap", title: "Launch recap" }, "div.page-card"],
    ["page", { status: "rejected", family: "x" }, MARKDOWN],
    ["page", null, MARKDOWN],
    ["meeting_action_items", { meeting_id: "m", items }, "section.card.meeting-items"],
    ["meeting_action_items", { meeting_id: "m", items: [] }, "section.card.meeting-items"],
    ["meeting_action_items", { meeting_id: "m", items: { 0: items[0] } }, MARKDOWN],
    ["meeting_action_items", { items }, MARKDOWN],
    ["meeting_action_items", null, MARKDOWN],
    ["poll", { question: "Lunch?" }, MARKDOWN],
    ["toString", {}, MARKDOWN],
    ["__proto__", {}, MARKDOWN],
  ])("%s with payload %j shows %s", (kind, payload, expected) => {
    const { row } = renderCards([message(1, kind, payload)]);
    expect(shown(row(1))).toBe(expected);
  });

  it("shows only the deleted mark for a deleted message of any kind", () => {
    const kinds = ["text", "approval", "answer", "notice"];
    const { row } = renderCards(
      kinds.map((kind, i) => message(i + 1, kind, { status: "pending" }, { deleted_at: "2026-03-02T11:00:00Z" })),
    );
    for (let i = 1; i <= kinds.length; i++)
      expect(row(i).innerHTML).toBe('<p class="msg-deleted">This message was deleted.</p>');
  });
});

describe("cards with missing or mistyped fields", () => {
  // Every field of the wrong type at once: the card shows what it can and never throws.
  const mistyped = {
    state: 7,
    lines: "many",
    stoppable: "yes",
    artifacts: { id: 1 },
    receipt: ["x"],
    free_rerun: true,
    pending_action_id: {},
    status: 404,
    can_decide: "no",
    headline: { text: "h" },
    recipients: null,
    args_summary: 12,
    provenance: false,
    always_allow_warning: [],
    decided_by: {},
    connector_id: [],
    connector_name: 3,
    grant_id: null,
    toolkit: {},
    intent: [],
    memory_id: {},
    pending_contradiction: "true",
    previous_content: 5,
    superseded: 1,
    resolution: {},
    memories: "all",
    has_more: "no",
    private_count: "2",
    family: {},
    title: null,
    tone: 1,
  };
  const kinds = [
    "working",
    "answer",
    "private_answer",
    "approval",
    "connection",
    "delegation",
    "memory_receipt",
    "memory_list",
    "skill_receipt",
    "standing_instructions",
    "scope_refusal",
    "automation_offer",
    "notice",
    "page",
  ];

  it.each(kinds)("%s renders its card", (kind) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const { row } = renderCards([message(1, kind, mistyped, { body: 42 as unknown as string, run_id: {} as never })]);
    expect(row(1).firstElementChild).not.toBeNull();
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  it("reads lists item by item, skipping what is not an item", () => {
    const payload = {
      state: "finished",
      lines: ["a plain step", null, { text: "reasoning", kind: "reasoning" }, 5],
    };
    const { row } = renderCards([message(1, "working", payload)]);
    expect(row(1).querySelector(".working-count")?.textContent).toBe("2 steps");
  });
});
