// Opens an address the service handed out in the system browser, or fails so the page can say so.
import { openInBrowser, opensInBrowser } from "../../desktop/bridge";

export const LINK_NOT_OPENED = "That link did not open. Try again.";

/** A link the browser would silently ignore counts as a failure: nothing opened. */
export async function openServiceLink(url: unknown): Promise<void> {
  if (typeof url !== "string" || !opensInBrowser(url)) throw new Error(LINK_NOT_OPENED);
  await openInBrowser(url);
}
