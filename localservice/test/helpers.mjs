// Starts a stand-in on a free loopback port and gives small request helpers.
import { randomBytes } from "node:crypto";
import { startService } from "../lib/service.mjs";

export async function startTestService(options = {}) {
  const controlSecret = randomBytes(16).toString("hex");
  const service = await startService({ port: 0, quiet: true, pingMs: 100, controlSecret, ...options });
  const call = async (method, path, { token, json, form, headers = {} } = {}) => {
    const init = { method, headers: { Accept: "application/json", ...headers } };
    if (token) init.headers.Authorization = `Bearer ${token}`;
    if (json !== undefined) {
      init.headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(json);
    } else if (form) init.body = form;
    const res = await fetch(`${service.url}${path}`, init);
    const text = await res.text();
    let body = null;
    try {
      body = text ? JSON.parse(text) : null;
    } catch {
      body = text;
    }
    return { status: res.status, headers: res.headers, body };
  };
  const api = (method, path, options) => call(method, `/app-api/v1/${path}`, options);
  const control = (method, path, json) =>
    call(method, `/__control/${path}`, { json, headers: { "X-Control-Secret": controlSecret } });
  const signIn = async (email = "ada@northwind.example", workspace_id = 1) =>
    (await control("POST", "sessions", { email, workspace_id })).body.token;
  return { service, call, api, control, controlSecret, signIn, close: () => service.close() };
}

// Polls `check` until it answers something truthy, which it returns. The limit is for a busy machine: a
// check that holds ends the wait at once.
export async function until(check, what, ms = 10_000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}
