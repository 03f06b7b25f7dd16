// Puts the parts together on one loopback HTTP server: REST, sign-in page, realtime, updates, controls.
import { createServer } from "node:http";
import { createAssistant } from "./assistant.mjs";
import { registerAuth, sessionFor } from "./auth.mjs";
import { createHub } from "./cable.mjs";
import { createDelays, registerCardControls, registerCards } from "./cards.mjs";
import { createFailures, createHolds, createSlackControl, registerControls } from "./control.mjs";
import { createControlAccess } from "./control-access.mjs";
import { DEMO, seedDemo } from "./demo-data.mjs";
import {
  allowedOrigin, corsHeaders, createRouter, errorAnswer, HttpError, parseJson, parseMultipart, readBody, send,
} from "./http.mjs";
import { meetingUploadArrived, registerMeetingControls, registerMeetings } from "./meetings.mjs";
import { registerShellControls } from "./shellControls.mjs";
import { registerConversations } from "./conversations.mjs";
import { createUpdates } from "./updates.mjs";
import { registerWorkspace } from "./workspace.mjs";
import { createWorld } from "./world.mjs";

const API_PREFIX = "/app-api/v1/";
const CONTROL_PREFIX = "/__control/";
const SIGNED_OUT_ROUTES = new Set(["auth/code", "auth/sign_up", "auth/verify", "auth/slack", "invites/accept"]);
const MEETINGS_ONLY_ROUTES = /^(me|session|usage|meetings(\/.*)?)$/;
const LOG_LIMIT = 10_000; // a demo left running keeps only the newest requests

function demoWorld() {
  const world = createWorld();
  seedDemo(world);
  return world;
}

export async function startService({
  port = 8787, host = "127.0.0.1", updateDir = null, pingMs = 3000, quiet = false, allowOrigins = [], controlSecret = null,
  notesTiming = {},
} = {}) {
  const log = (line) => quiet || console.log(`[localservice:${port}] ${line}`);
  const world = demoWorld();
  const hub = createHub({ world, pingMs });
  const assistant = createAssistant({ world, hub });
  const failures = createFailures();
  const delays = createDelays();
  const holds = createHolds();
  const slack = createSlackControl(DEMO.slackEmail);
  const updates = createUpdates(updateDir);
  const requestLog = [];
  const reset = () => {
    assistant.reset();
    hub.reset();
    failures.clear();
    delays.clear();
    holds.clear();
    slack.reset();
    updates.clear();
    requestLog.length = 0;
    Object.assign(world, demoWorld()); // same object: every part keeps its reference
  };

  const api = createRouter();
  const slackPage = registerAuth(api, { world, log, slackControl: slack });
  registerWorkspace(api, { world });
  registerConversations(api, { world, hub, assistant });
  registerCards(api, { world, hub, assistant });
  registerMeetings(api, { world, ...notesTiming });
  const controls = createRouter();
  const controlAccess = createControlAccess(controlSecret);
  registerControls(controls, { world, hub, assistant, failures, holds, slack, requestLog, updates, reset });
  registerShellControls(controls, { world, hub });
  registerCardControls(controls, { delays });
  registerMeetingControls(controls, { world });

  async function readRequest(req) {
    const buffer = await readBody(req);
    const type = req.headers["content-type"] ?? "";
    if (type.startsWith("multipart/form-data")) return { form: await parseMultipart(buffer, type), buffer };
    return { body: parseJson(buffer), buffer };
  }

  async function answerApi(req, url) {
    const path = url.pathname.slice(API_PREFIX.length);
    const route = api.match(req.method, path);
    if (route.error) throw route.error;
    const { body, form } = await readRequest(req);
    const session = sessionFor(world, req);
    const open = SIGNED_OUT_ROUTES.has(path);
    if (!open && !session) throw new HttpError(401, "unauthorized");
    if (!open && (session.workspace.surface === "slack" || session.workspace.surface === "teams") && !MEETINGS_ONLY_ROUTES.test(path)) {
      throw new HttpError(403, "meetings_only", "This workspace uses Vek in Slack or Teams. Here you can record meetings and see usage.");
    }
    const ctx = { req, params: route.params, query: url.searchParams, body, form, session, origin: `http://${req.headers.host}` };
    return { answer: await route.handler(ctx), body, form };
  }

  async function answer(req, url) {
    if (url.pathname.startsWith(API_PREFIX)) return answerApi(req, url);
    if (req.method === "GET" && url.pathname === "/api/auth/app/slack") return { answer: slackPage(url) };
    if (req.method === "GET" && url.pathname.startsWith("/desktop/")) {
      return { answer: await updates.answer(decodeURIComponent(url.pathname.slice("/desktop/".length))) };
    }
    const demo = /^\/demo\/(connect|pages)\/([^/]+)$/.exec(url.pathname);
    if (req.method === "GET" && demo) return { answer: demoPage(demo[1], decodeURIComponent(demo[2])) };
    throw new HttpError(404, "not_found");
  }

  // Opened in the system browser by "link" and "open page"; connecting succeeds at once.
  function demoPage(kind, key) {
    let heading = `Page ${key}`;
    if (kind === "connect") {
      const connection = [...world.connections.values()].find((c) => c.connector_id === key);
      if (!connection) return { status: 404, bytes: "Not found" };
      connection.connected = true;
      connection.connected_at = new Date().toISOString();
      heading = `${connection.name} is connected. You can close this tab.`;
    } else {
      const page = world.pages.find((p) => p.family === key);
      if (!page) return { status: 404, bytes: "Not found" };
      heading = page.title;
    }
    const escaped = heading.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);
    return { status: 200, headers: { "Content-Type": "text/html; charset=utf-8" }, bytes: `<!doctype html><meta charset="utf-8"><h1>${escaped}</h1>` };
  }

  function record(req, url, status, extra = {}) {
    if (requestLog.length >= LOG_LIMIT) requestLog.shift();
    requestLog.push({
      at: new Date().toISOString(),
      method: req.method,
      path: url.pathname,
      query: url.search,
      status,
      origin: req.headers.origin ?? null,
      authorization: req.headers.authorization ?? null,
      content_type: req.headers["content-type"] ?? null,
      accept: req.headers.accept ?? null,
      ...extra,
    });
  }

  const summary = ({ body, form }) => {
    if (form) {
      return {
        form: [...form.entries()].map(([name, value]) =>
          typeof value === "string" ? { name, value } : { name, filename: value.name, type: value.type, size: value.size }),
      };
    }
    return body !== undefined ? { body } : {};
  };

  const server = createServer(async (req, res) => {
    const url = new URL(req.url, `http://${req.headers.host ?? "localhost"}`);
    if (url.pathname.startsWith(CONTROL_PREFIX)) {
      try {
        controlAccess.check(req);
        const route = controls.match(req.method, url.pathname.slice(CONTROL_PREFIX.length));
        if (route.error) throw route.error;
        const { body } = await readRequest(req);
        return send(res, await route.handler({ body, params: route.params, query: url.searchParams }));
      } catch (error) {
        return send(res, errorAnswer(error));
      }
    }
    const cors = corsHeaders(req.headers.origin, allowOrigins);
    if (req.method === "OPTIONS") return send(res, { status: 204 }, cors);
    // An upload is on its way from here, also while a control delays or holds it.
    const uploadEnded = meetingUploadArrived(world, req.method, url.pathname, notesTiming);
    if (uploadEnded) res.once("close", () => uploadEnded(res.writableFinished ? res.statusCode : 0));
    const delay = delays.take(req.method, url.pathname);
    if (delay > 0) await new Promise((resolve) => setTimeout(resolve, delay));
    const held = holds.wait(req.method, url.pathname);
    if (held) await held;
    const injected = failures.take(req.method, url.pathname);
    if (injected) {
      await readBody(req).catch(() => {});
      record(req, url, injected.status, { injected: true });
      const body = injected.body === undefined ? { error: "injected" } : injected.body;
      return send(res, body === null ? { status: injected.status } : { status: injected.status, json: body }, cors);
    }
    let result;
    try {
      result = await answer(req, url);
    } catch (error) {
      result = { answer: errorAnswer(error) };
    }
    record(req, url, result.answer.status, summary(result));
    send(res, result.answer, cors);
  });

  server.on("upgrade", (req, socket, head) => {
    const url = new URL(req.url, `http://${req.headers.host ?? "localhost"}`);
    const refuse = (status) => {
      record(req, url, status, { protocols: req.headers["sec-websocket-protocol"] ?? null });
      socket.end(`HTTP/1.1 ${status} Refused\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
    };
    if (url.pathname !== "/cable") return refuse(404);
    if (req.headers.origin && !allowedOrigin(req.headers.origin, allowOrigins)) return refuse(403);
    const injected = failures.take("GET", url.pathname);
    if (injected) return refuse(injected.status);
    if (!hub.accepting()) return refuse(503);
    record(req, url, 101, { protocols: req.headers["sec-websocket-protocol"] ?? null });
    hub.handleUpgrade(req, socket, head);
  });

  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, resolve);
  });
  const actualPort = server.address().port;
  log(`listening on http://${host}:${actualPort}`);
  return {
    port: actualPort,
    url: `http://${host}:${actualPort}`,
    world,
    async close() {
      assistant.reset();
      holds.clear();
      hub.close();
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
