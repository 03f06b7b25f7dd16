import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useApi } from "../../data/app";
import { queryKeys } from "../../data/queryKeys";
import type { Connection, Id } from "../../data/types";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { formatShortDate } from "../../ui/format";
import { waitUntilConnected } from "./connectPoll";
import { apiErrorText } from "./errorText";
import { openServiceLink } from "./openServiceLink";
import { RowConfirm } from "./RowConfirm";

const FAILED = "That did not work. Try again.";

/** One app: connect it in the browser, or disconnect it in two steps. */
export function ConnectionRow({ c }: { c: Connection }) {
  const api = useApi();
  const queryClient = useQueryClient();
  const [confirming, setConfirming] = useState(false);
  const [waiting, setWaiting] = useState(false);
  const link = useMutation({
    mutationFn: async () => {
      const { url } = await api.linkConnection(c.connector_id);
      await openServiceLink(url);
    },
    onSuccess: () => {
      setWaiting(true);
      void waitUntilConnected(queryClient, c.connector_id).finally(() => setWaiting(false));
    },
  });
  const disconnect = useMutation({
    mutationFn: (id: Id) => api.disconnect(id),
    onSuccess: () => {
      setConfirming(false);
      void queryClient.invalidateQueries({ queryKey: queryKeys.connections });
    },
  });

  let sub = c.description;
  if (c.connected && c.connected_at) sub = `Connected ${formatShortDate(c.connected_at)}`;
  else if (waiting) sub = "Finish connecting in your browser";
  const failure = link.error ?? disconnect.error;

  return (
    <li className="row">
      <span className={`app-mark${c.connected ? " is-on" : ""}`} aria-hidden="true">
        {Array.from(c.name)[0] ?? ""}
      </span>
      <div className="row-main">
        <span className="row-title">{c.name}</span>
        <span className="row-sub">{sub}</span>
        {failure && <span className="field-error">{apiErrorText(failure, FAILED)}</span>}
      </div>
      {!c.connected && (
        <Button variant="secondary" size="sm" busy={link.isPending || waiting} onClick={() => link.mutate()}>
          Connect <Icon name="external" size={14} />
        </Button>
      )}
      {c.connected && !confirming && (
        <Button variant="ghost" size="sm" onClick={() => setConfirming(true)}>
          Disconnect
        </Button>
      )}
      {c.connected && confirming && (
        <RowConfirm
          confirmLabel="Disconnect"
          backLabel="Cancel"
          busy={disconnect.isPending}
          onConfirm={() => c.id !== null && disconnect.mutate(c.id)}
          onBack={() => setConfirming(false)}
        />
      )}
    </li>
  );
}
