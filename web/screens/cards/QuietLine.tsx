import { Icon, type IconName } from "../../ui/Icon";
import { Markdown } from "../../ui/Markdown";

export function QuietLine({ icon, text }: { icon: IconName; text: string }) {
  return (
    <div className="quiet-line">
      <Icon name={icon} size={14} />
      <Markdown text={text} />
    </div>
  );
}
