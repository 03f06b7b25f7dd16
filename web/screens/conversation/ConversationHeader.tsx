import { goBack } from "../../data/router";
import { VekAvatar } from "../../ui/Avatars";
import { Icon } from "../../ui/Icon";

export function ConversationHeader({ isDm, title }: { isDm: boolean; title: string }) {
  return (
    <header className="pane-head" data-drag-region="">
      <button
        type="button"
        className="icon-btn mobile-only"
        aria-label="Back to conversations"
        onClick={() => goBack({ view: { name: "home" } })}
      >
        <Icon name="back" size={20} />
      </button>
      <h1 className="pane-title">
        {isDm ? <VekAvatar size={24} /> : <Icon name="hash" size={17} className="title-hash" />}
        {title}
      </h1>
      <p className="pane-sub desktop-only">
        {isDm ? "Everything you write here reaches Vek." : "Mention @Vek to bring him in."}
      </p>
    </header>
  );
}
