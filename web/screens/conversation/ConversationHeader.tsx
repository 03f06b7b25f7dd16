import { goBack } from "../../data/router";
import { VekAvatar } from "../../ui/Avatars";
import { BackButton } from "../../ui/BackButton";
import { Icon } from "../../ui/Icon";

export function ConversationHeader({ isDm, title }: { isDm: boolean; title: string }) {
  return (
    <header className="pane-head" data-drag-region="">
      <BackButton label="Back to conversations" onBack={() => goBack({ view: { name: "home" } })} />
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
