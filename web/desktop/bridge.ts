// The web client's one road to the desktop host. Every operation has a host form and a plain-browser form,
// chosen by one flag fixed when this script loads. The other layers import the bridge from here alone; the
// files behind it (bridge/) hold one concern each.
export { IN_NATIVE_SHELL } from "./bridge/shell";
export { tokenStore } from "./bridge/session";
export { applyTheme, prefs, type Theme } from "./bridge/preferences";
export {
  IS_MAC,
  MOD_KEY_LABEL,
  appVersion,
  deviceName,
  openInBrowser,
  opensInBrowser,
  platformName,
  userAgentLabel,
  type PlatformName,
} from "./bridge/system";
export { notifyUser, parkNotificationClick, showApprovalBadge } from "./bridge/notifications";
export {
  deepLinkListeners,
  inviteTokenFromLink,
  listenForDeepLinks,
  parseDeepLink,
  type DeepLinkIntent,
} from "./bridge/deepLinks";
export { revealInFolder, saveDownload, type SavedDownload } from "./bridge/downloads";
