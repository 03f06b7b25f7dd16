// A page Vek published: opened in the system browser, never inside the client.
import { useApi } from "../../data/app";
import type { Message } from "../../data/types";
import { openInBrowser } from "../../desktop/bridge";
import { Icon } from "../../ui/Icon";
import { Markdown } from "../../ui/Markdown";
import { CardError } from "./CardError";
import { answerUrl, bodyOf, readPage, type PayloadObject } from "./payload";
import { useCardAction } from "./useCardAction";

export function PageCard({ message, payload }: { message: Message; payload: PayloadObject }) {
  const api = useApi();
  const { busy, error, run } = useCardAction();
  const page = readPage(payload);
  if (page.status === "rejected") return <Markdown text={bodyOf(message)} />;
  const opening = busy === "open";
  const open = () =>
    run("open", async () => {
      await openInBrowser(answerUrl(await api.openPage(page.family)));
    });
  return (
    <div className="page-card">
      {/* While it opens the link keeps the focus and takes no press, as a busy button does. */}
      <button
        type="button"
        className="page-link"
        disabled={page.family === ""}
        aria-disabled={opening || undefined}
        aria-busy={opening || undefined}
        onClick={opening ? undefined : open}
      >
        <span className="page-icon">
          <Icon name="page" size={18} />
        </span>
        <span className="file-meta">
          <span className="file-name">{page.title}</span>
          <span className="file-sub">{opening ? "Opening..." : "Page · opens in your browser"}</span>
        </span>
        <span className="file-action" aria-hidden="true">
          <Icon name="external" size={16} />
        </span>
      </button>
      <CardError error={error} />
    </div>
  );
}
