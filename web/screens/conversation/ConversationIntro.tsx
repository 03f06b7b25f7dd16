import { VekAvatar } from "../../ui/Avatars";
import { Icon } from "../../ui/Icon";

/** What stands at the top of a conversation once nothing older remains. */
export function ConversationIntro({ isDm, name }: { isDm: boolean; name: string }) {
  if (isDm) {
    return (
      <div className="intro">
        <VekAvatar size={56} />
        <h2>This is your conversation with Vek</h2>
        <p>
          Everything you write here reaches him. Ask for something the way you would ask a colleague, and he will show
          his work as he goes.
        </p>
      </div>
    );
  }
  return (
    <div className="intro">
      <span className="intro-hash">
        <Icon name="hash" size={26} />
      </span>
      <h2>This is the start of #{name}</h2>
      <p>
        Messages here are for the team. Vek only reads a message when it mentions @Vek. He shows his progress in that
        message&apos;s thread and posts his answer here in the channel.
      </p>
    </div>
  );
}
