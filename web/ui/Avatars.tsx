import type { CSSProperties } from "react";
import { AVATAR_ASSET } from "./assets";
import { initials, nameHue } from "./people";

/** A message author; none stands for the assistant. */
export interface Author {
  id: string | number;
  display_name: string;
}

export function VekAvatar({ size = 36 }: { size?: number }) {
  return <img className="avatar avatar-vek" src={AVATAR_ASSET} width={size} height={size} alt="" draggable={false} />;
}

export function PersonAvatar({ author, size = 36 }: { author?: Author | null; size?: number }) {
  if (!author) return <VekAvatar size={size} />;
  const style = {
    width: size,
    height: size,
    fontSize: Math.round(size * 0.38),
    "--hue": nameHue(author.id),
  } as CSSProperties;
  return (
    <span className="avatar avatar-person" aria-hidden="true" style={style}>
      {initials(author.display_name)}
    </span>
  );
}
