// The program's picture and name, at the top of the screens that stand on their own.
import { VekAvatar } from "../ui/Avatars";

export function BrandMark() {
  return (
    <div className="onb-brand">
      <VekAvatar size={44} />
      <span className="wordmark">
        Vantle<i>.</i>
      </span>
    </div>
  );
}
