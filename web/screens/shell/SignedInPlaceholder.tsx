import { useApp, useSession } from "../../data/app";
import { Button } from "../../ui/Button";
import { VekAvatar } from "../../ui/Avatars";

// Stands where the signed-in shell goes: it only says who is signed in, and lets them sign out.
export function SignedInPlaceholder() {
  const { user, workspace } = useSession();
  const { signOut } = useApp();
  return (
    <main className="pane-state signed-in">
      <VekAvatar size={56} />
      <p>
        Signed in as <strong>{user.display_name}</strong> in <strong>{workspace.name}</strong>.
      </p>
      <Button onClick={() => void signOut()}>Sign out</Button>
    </main>
  );
}
