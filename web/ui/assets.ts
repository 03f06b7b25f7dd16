import vekAvatar from "../assets/vek-avatar.png";

/** URL of the assistant's picture among the bundled assets. */
export const AVATAR_ASSET: string = vekAvatar;
