import { InviteCard } from "./InviteCard";
import { InvitesSection } from "./InvitesSection";
import { MembersSection } from "./MembersSection";
import { PageFrame } from "./PageFrame";

/** Who is in the workspace, and the invites that bring others in. */
export function TeamPage() {
  return (
    <PageFrame id="team-title" title="Team" sub="Everyone here can talk to Vek, in their own DM and in channels.">
      <InviteCard />
      <MembersSection />
      <InvitesSection />
    </PageFrame>
  );
}
