// Vek asks for an app to be connected; the link opens in the browser and the card follows the
// connections list, fetched again when the window comes back to the front while the list is stale.
import { useQueryClient } from "@tanstack/react-query";
import { useApi } from "../../data/app";
import { useConnections } from "../../data/hooks";
import { queryKeys } from "../../data/queryKeys";
import type { Message } from "../../data/types";
import { openInBrowser } from "../../desktop/bridge";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { CardError } from "./CardError";
import { answerUrl, bodyOf, readConnection, type PayloadObject } from "./payload";
import { useCardAction } from "./useCardAction";

export function ConnectionCard({ message, payload }: { message: Message; payload: PayloadObject }) {
  const api = useApi();
  const queryClient = useQueryClient();
  const { busy, error, run } = useCardAction();
  const { status, connectorId, connectorName } = readConnection(payload);
  const requested = status === "requested";
  const connections = useConnections({ enabled: requested, refetchOnWindowFocus: true });
  const list = Array.isArray(connections.data) ? connections.data : [];
  const linkedNow =
    requested &&
    connectorId !== null &&
    list.some((c) => String(c?.connector_id) === String(connectorId) && c.connected === true);
  const connected = status === "connected" || linkedNow;

  const link = () =>
    connectorId !== null &&
    run("link", async () => {
      await openInBrowser(answerUrl(await api.linkConnection(connectorId)));
      await queryClient.invalidateQueries({ queryKey: queryKeys.connections });
    });

  return (
    <section className="card connection" aria-label={`Connect ${connectorName}`}>
      <div className="card-kicker">
        <Icon name="plug" size={13} /> {connectorName}
      </div>
      <p>{bodyOf(message)}</p>
      {connected ? (
        <p className="card-status status-approved" tabIndex={-1}>
          <Icon name="check" size={14} />
          {`${connectorName} connected`}
        </p>
      ) : status === "declined" ? (
        <p className="card-status" tabIndex={-1}>
          Not connected
        </p>
      ) : (
        connectorId !== null && (
          <div className="card-actions">
            <Button variant="primary" busy={busy === "link"} onClick={link}>
              {`Connect ${connectorName}`}
              <Icon name="external" size={15} />
            </Button>
          </div>
        )
      )}
      {!connected && busy === null && error === null && (
        <p className="card-hint">Opens in your browser. Come back here when you are done.</p>
      )}
      <CardError error={error} />
    </section>
  );
}
