import { useApp } from "../../data/app";
import { useSignedInDrafts } from "../../data/drafts";
import { FullShell } from "./FullShell";
import { MeetingsOnlyShell } from "./MeetingsOnlyShell";

/** The signed-in window: the meetings-only layout for a workspace in that mode, the full one otherwise. */
export function SignedInRoot() {
  useSignedInDrafts();
  return useApp().meetingsOnly ? <MeetingsOnlyShell /> : <FullShell />;
}
