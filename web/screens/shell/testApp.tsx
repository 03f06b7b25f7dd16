// A signed-in app around a screen for its tests: the service answered by a table of paths.
import { render } from "@testing-library/react";
import { useLayoutEffect, type ReactNode } from "react";
import { vi } from "vitest";
import type { CableClient } from "../../data/cable";
import { navigate, type View } from "../../data/router";
import { createQueryClient } from "../../data/queryClient";
import { ADA, NORTHWIND, signedInWrapper, TEST_SERVER } from "../../data/testFixtures";
import type { User, Workspace } from "../../data/types";

export type Answer = { status?: number; body?: unknown };
/** A function may answer later: its promise holds the request open until the test settles it. */
export type Routes = Record<string, Answer | ((init: RequestInit | undefined) => Answer | Promise<Answer>)>;

export function renderSignedIn(
  ui: ReactNode,
  {
    routes = {},
    user = ADA,
    workspace = NORTHWIND,
    realtime = null,
  }: { routes?: Routes; user?: User; workspace?: Workspace; realtime?: CableClient | null } = {},
) {
  const requests: { method: string; path: string; body: unknown }[] = [];
  const fetch = vi.fn(async (url: string, init?: RequestInit) => {
    const path = String(url).replace(`${TEST_SERVER}/app-api/v1/`, "");
    const method = init?.method ?? "GET";
    let body: unknown = init?.body;
    if (typeof body === "string") body = JSON.parse(body);
    requests.push({ method, path, body });
    const route = routes[`${method} ${path}`] ?? routes[path];
    const answer = await (typeof route === "function"
      ? route(init)
      : (route ?? { status: 404, body: { error: "not_found" } }));
    const status = answer.status ?? 200;
    return new Response(status === 204 ? null : JSON.stringify(answer.body ?? null), { status });
  });
  vi.stubGlobal("fetch", fetch);
  const queryClient = createQueryClient();
  const view = render(ui, { wrapper: signedInWrapper(queryClient, { user, workspace, realtime }) });
  return { ...view, queryClient, requests };
}

/**
 * The person opens `view` after the components before it have rendered and before their effects run, as
 * when the browser handles a press before React gets to those effects on a slow machine.
 */
export function OpensBeforeEffects({ view }: { view: View }) {
  useLayoutEffect(() => navigate({ view }), [view]);
  return null;
}
