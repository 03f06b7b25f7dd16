// Work a screen began in a session that a sign-out of that session lets finish first, so that it still
// goes with the session's token before the service forgets it.

type Work = () => Promise<unknown>;

// Page-wide, like the other small stores: there is one signed-in shell, and one sign-out at a time.
const beforeSignOut = new Set<Work>();

/** Runs `work` when a sign-out begins and lets the sign-out wait for it; answers the release. */
export function holdSignOut(work: Work): () => void {
  beforeSignOut.add(work);
  return () => void beforeSignOut.delete(work);
}

/** Lets a sign-out that begins while `running` runs wait for it to end; answers `running`. */
export function finishBeforeSignOut<T>(running: Promise<T>): Promise<T> {
  const release = holdSignOut(() => running);
  running.then(release, release);
  return running;
}

/** What a sign-out waits for before it ends the session: every held work, however it ends. */
export async function finishSignOutWork(): Promise<void> {
  await Promise.allSettled([...beforeSignOut].map((work) => Promise.resolve().then(work)));
}
