// Each platform service's page module is its own file, fetched on first use and only inside the host.
import { host } from "./host";

const loaders = {
  app: () => import("./app"),
  "deep-link": () => import("./deep-link"),
  event: () => import("./event"),
  image: () => import("./image"),
  notification: () => import("./notification"),
  opener: () => import("./opener"),
  os: () => import("./os"),
  process: () => import("./process"),
  store: () => import("./store"),
  updater: () => import("./updater"),
  window: () => import("./window"),
};

export type PlatformService = keyof typeof loaders;
export type PlatformModule<K extends PlatformService> = Awaited<ReturnType<(typeof loaders)[K]>>;

export function loadPlatform<K extends PlatformService>(service: K): Promise<PlatformModule<K>> {
  try {
    host();
  } catch (error) {
    return Promise.reject(error);
  }
  return loaders[service]() as Promise<PlatformModule<K>>;
}

export type { HostEvent, VantleHost } from "./host";
