// The one flag every bridge operation branches on, fixed when this script loads: the host's start-up
// script defines its marker before any page script runs.
function detectNativeShell(): boolean {
  try {
    return Boolean((window as { __VANTLE_HOST__?: unknown }).__VANTLE_HOST__);
  } catch {
    return false;
  }
}

export const IN_NATIVE_SHELL: boolean = detectNativeShell();
