import { useConnections } from "../../data/hooks";
import { LoadingSkeleton } from "../conversation/LoadingSkeleton";
import { ConnectionRow } from "./ConnectionRow";
import { PageFrame } from "./PageFrame";
import { SectionTitle } from "./SectionTitle";

/** The apps Vek can use: the connected ones first, then the ones on offer. */
export function ConnectionsPage() {
  const { data, isLoading } = useConnections();
  const list = data ?? [];
  const connected = list.filter((c) => c.connected);
  const offered = list.filter((c) => !c.connected);
  return (
    <PageFrame
      id="conn-title"
      title="Connections"
      sub="The apps Vek can use for you. He asks before he changes anything."
    >
      {isLoading && <LoadingSkeleton />}
      {connected.length > 0 && (
        <>
          <SectionTitle count={connected.length}>Connected </SectionTitle>
          <ul className="rows">
            {connected.map((c) => (
              <ConnectionRow key={String(c.connector_id)} c={c} />
            ))}
          </ul>
        </>
      )}
      {offered.length > 0 && (
        <>
          <SectionTitle>Popular</SectionTitle>
          <ul className="rows">
            {offered.map((c) => (
              <ConnectionRow key={String(c.connector_id)} c={c} />
            ))}
          </ul>
        </>
      )}
      <p className="page-note">
        Vek can reach thousands more apps when you ask for them. He will send a Connect card in the conversation when he
        needs one.
      </p>
    </PageFrame>
  );
}
