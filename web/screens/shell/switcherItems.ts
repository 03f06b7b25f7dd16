import type { View } from "../../data/router";
import type { Conversation } from "../../data/types";
import type { IconName } from "../../ui/Icon";

export interface SwitcherItem {
  key: string;
  label: string;
  view: View;
  icon: IconName | "vek";
  unread: number;
}

const FIXED: SwitcherItem[] = [
  { key: "team", label: "Team", view: { name: "team" }, icon: "users", unread: 0 },
  { key: "connections", label: "Connections", view: { name: "connections" }, icon: "plug", unread: 0 },
  { key: "usage", label: "Usage", view: { name: "usage" }, icon: "gauge", unread: 0 },
];

/** The query as it is matched: trimmed, lower case, without one leading "#". */
export function switcherQuery(text: string): string {
  return text.trim().toLowerCase().replace(/^#/, "");
}

/** The joined conversations (Vek first, then the most unread, then by name) and the fixed pages, filtered. */
export function switcherItems(conversations: readonly Conversation[], text: string): SwitcherItem[] {
  const joined = conversations
    .filter((c) => c.member)
    .sort(
      (a, b) =>
        Number(b.kind === "vek_dm") - Number(a.kind === "vek_dm") ||
        b.unread_count - a.unread_count ||
        a.name.localeCompare(b.name),
    );
  const items: SwitcherItem[] = [
    ...joined.map((c) => {
      const dm = c.kind === "vek_dm";
      return {
        key: `c${c.id}`,
        label: dm ? "Vek" : c.name,
        view: { name: "conversation", id: c.id } as const,
        icon: dm ? ("vek" as const) : ("hash" as const),
        unread: c.unread_count,
      };
    }),
    ...FIXED,
  ];
  const query = switcherQuery(text);
  return query === "" ? items : items.filter((item) => item.label.toLowerCase().includes(query));
}
