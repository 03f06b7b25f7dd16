// The page side of the desktop host's bridge: the object its start-up script defines.

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

export interface VantleHost {
  platform: string;
  invoke<T = unknown>(command: string, args?: InvokeArgs, options?: { headers?: Record<string, string> }): Promise<T>;
  listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __VANTLE_HOST__?: VantleHost;
  }
}

export function host(): VantleHost {
  const bridge = window.__VANTLE_HOST__;
  if (!bridge) throw new Error("The desktop host is not available.");
  return bridge;
}

export function invoke<T = unknown>(
  command: string,
  args?: InvokeArgs,
  options?: { headers?: Record<string, string> },
): Promise<T> {
  return host().invoke<T>(command, args, options);
}
