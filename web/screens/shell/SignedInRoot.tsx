import { useApp } from "../../data/app";
import { FullShell } from "./FullShell";
import { MeetingsOnlyShell } from "./MeetingsOnlyShell";

/** The signed-in window: the meetings-only layout for a workspace in that mode, the full one otherwise. */
export function SignedInRoot() {
  return useApp().meetingsOnly ? <MeetingsOnlyShell /> : <FullShell />;
}
