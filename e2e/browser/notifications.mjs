// Desktop notifications of the plain-browser client, as a test sees them: each one the page shows is
// recorded in `window.shownNotifications` ({title, body, at: the page's clock}), and the window can be put in the background.

/** Records every notification the page shows from its next load on. */
export async function recordNotifications(page) {
  await page.addInitScript(() => {
    const Shown = window.Notification;
    window.shownNotifications = [];
    window.Notification = class extends Shown {
      constructor(title, options) {
        window.shownNotifications.push({ title, body: options?.body ?? "", at: performance.now() });
        super(title, options);
      }
    };
  });
}

/** The page loses the focus as when the person turns to another window (its document no longer has it). */
export async function inBackground(page) {
  const session = await page.context().newCDPSession(page);
  await session.send("Emulation.setFocusEmulationEnabled", { enabled: false });
  const other = await page.context().newPage();
  await other.bringToFront();
  if (await page.evaluate(() => document.hasFocus())) throw new Error("the page still has the focus");
  return other;
}

/**
 * The first notification the page showed, or none yet. A page whose script thread is too busy to answer
 * within a second has shown none, so a wait for one gives up at its deadline rather than at the page's.
 */
export const firstNotification = (page) =>
  Promise.race([page.evaluate(() => window.shownNotifications.at(0)), new Promise((resolve) => setTimeout(resolve, 1000))]);
