import type { Id } from "../../data/types";
import type { View } from "../../data/router";
import { sameId } from "../../data/ids";

/** The view is exactly that conversation. */
export function isConversationView(view: View, id: Id): boolean {
  return view.name === "conversation" && sameId(view.id, id);
}
