import { VekAvatar } from "../../ui/Avatars";

/** Vek's place in the timeline before his answer has started. */
export function OnItRow() {
  return (
    <article className="msg msg-vek kind-working is-local" aria-label="Vek">
      <div className="msg-gutter">
        <VekAvatar size={36} />
      </div>
      <div className="msg-main">
        <header className="msg-head">
          <span className="msg-author">Vek</span>
        </header>
        <div className="working" role="status">
          <div className="working-head">
            <span className="pulse" aria-hidden="true" />
            <span className="working-title">Vek is on it</span>
          </div>
        </div>
      </div>
    </article>
  );
}
