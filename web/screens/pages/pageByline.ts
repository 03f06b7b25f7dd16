import { formatShortDate } from "../../ui/format";

/** The second line of a page row: the parts that are known, joined by commas. */
export function pageByline(
  publishedAt: string | null | undefined,
  ownerName: string | null | undefined,
  scheduleName: string | null | undefined,
): string {
  const parts: string[] = [];
  if (publishedAt) parts.push(`Updated ${formatShortDate(publishedAt)}`);
  if (ownerName) parts.push(`by ${ownerName}`);
  if (scheduleName) parts.push(`kept fresh by ${scheduleName}`);
  return parts.join(", ");
}
