// The session token: sealed in the host's store file, or kept for the tab in a plain browser.
import { loadPlatform } from "../platform";
import { IN_NATIVE_SHELL } from "./shell";

const STORE_FILE = "session.json";
const TOKEN_KEY = "session_token";
const BROWSER_TOKEN_KEY = "vek.dev.session";

async function openStore() {
  const store = await loadPlatform("store");
  const rid = await store.load(STORE_FILE, { autoSave: false, defaults: {} });
  return { store, rid };
}

export const tokenStore = {
  async get(): Promise<string | null> {
    if (!IN_NATIVE_SHELL) return sessionStorage.getItem(BROWSER_TOKEN_KEY);
    const { store, rid } = await openStore();
    const [value, exists] = await store.get<unknown>(rid, TOKEN_KEY);
    return exists && typeof value === "string" ? value : null;
  },
  async set(token: string): Promise<void> {
    if (!IN_NATIVE_SHELL) {
      sessionStorage.setItem(BROWSER_TOKEN_KEY, token);
      return;
    }
    const { store, rid } = await openStore();
    await store.set(rid, TOKEN_KEY, token);
    await store.save(rid);
  },
  async clear(): Promise<void> {
    if (!IN_NATIVE_SHELL) {
      sessionStorage.removeItem(BROWSER_TOKEN_KEY);
      return;
    }
    const { store, rid } = await openStore();
    await store.remove(rid, TOKEN_KEY);
    await store.save(rid);
  },
};
