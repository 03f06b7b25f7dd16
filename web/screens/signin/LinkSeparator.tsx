/**
 * The dot between two links of a line. A break may come before it but not after, so the dot always starts
 * a line with the link it leads to and is never left at the end of one.
 */
export function LinkSeparator() {
  return <span aria-hidden="true">{" \u00b7\u00a0"}</span>;
}
