export const ACTION_ITEM_STATUS_TEXT: Readonly<Record<string, string>> = Object.freeze({
  accepted: "Vek is on it. His answer comes in your Vek DM.",
  done: "Done",
  declined: "Skipped",
});

export function actionItemStatusText(status: string): string {
  return Object.prototype.hasOwnProperty.call(ACTION_ITEM_STATUS_TEXT, status)
    ? ACTION_ITEM_STATUS_TEXT[status]
    : "Decided";
}
