// Small HTTP helpers: answers, bodies, CORS and a path-pattern router.

export class HttpError extends Error {
  constructor(status, code, message) {
    super(message ?? code);
    this.status = status;
    this.code = code;
    this.userMessage = message;
  }
}

export const fail = (status, code, message) => {
  throw new HttpError(status, code, message);
};

export const json = (status, body) => ({ status, json: body });

/**
 * The rules of a test control that act on the next matching requests: a rule names a method and a path
 * (exact, or a prefix ending in "*"), either of them absent for any, and a count of requests (1 unless
 * given). The first rule that matches is used up once per request.
 */
export function createRequestRules(fields = () => ({})) {
  let rules = [];
  return {
    add(rule) {
      const count = Number.isInteger(rule?.count) && rule.count > 0 ? rule.count : 1;
      rules.push({ ...fields(rule), count, method: rule?.method?.toUpperCase() ?? null, path: rule?.path ?? null });
    },
    take(method, pathname) {
      const rule = rules.find((r) =>
        (!r.method || r.method === method) &&
        (!r.path || (r.path.endsWith("*") ? pathname.startsWith(r.path.slice(0, -1)) : pathname === r.path)));
      if (!rule) return null;
      rule.count -= 1;
      if (rule.count === 0) rules = rules.filter((r) => r !== rule);
      return rule;
    },
    list: () => rules.map((r) => ({ ...r })),
    clear() {
      rules = [];
    },
  };
}
export const noContent = () => ({ status: 204 });

export function readBody(req, limit = 64 * 1024 * 1024) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on("data", (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(new HttpError(413, "too_large", "That is too large to send."));
        req.destroy();
      } else chunks.push(chunk);
    });
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

export function parseJson(buffer) {
  if (buffer.length === 0) return null;
  try {
    return JSON.parse(buffer.toString("utf8"));
  } catch {
    throw new HttpError(400, "invalid_json", "Something in that did not look right.");
  }
}

// The platform's own multipart reader keeps this program free of a parser of its own.
export async function parseMultipart(buffer, contentType) {
  const request = new Request("http://localhost/", { method: "POST", headers: { "content-type": contentType }, body: buffer });
  try {
    return await request.formData();
  } catch {
    throw new HttpError(400, "invalid_form", "Something in that did not look right.");
  }
}

// The app origin of the desktop web view and any page served from loopback (the browser harness).
export function allowedOrigin(origin, extra = []) {
  if (!origin) return null;
  if (origin === "app://localhost" || extra.includes(origin)) return origin;
  return /^http:\/\/(127\.0\.0\.1|localhost)(:\d+)?$/.test(origin) ? origin : null;
}

export function corsHeaders(origin, extra) {
  const allowed = allowedOrigin(origin, extra);
  if (!allowed) return { Vary: "Origin" };
  return {
    "Access-Control-Allow-Origin": allowed,
    "Access-Control-Allow-Methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
    "Access-Control-Allow-Headers": "Authorization, Content-Type, Accept",
    "Access-Control-Expose-Headers": "Content-Disposition",
    "Access-Control-Max-Age": "600",
    Vary: "Origin",
  };
}

export function send(res, answer, headers = {}) {
  const all = { ...headers, ...(answer.headers ?? {}) };
  if (answer.json !== undefined) {
    const text = JSON.stringify(answer.json);
    res.writeHead(answer.status, { ...all, "Content-Type": "application/json; charset=utf-8" });
    res.end(text);
  } else if (answer.bytes !== undefined) {
    res.writeHead(answer.status, all);
    res.end(answer.bytes);
  } else {
    res.writeHead(answer.status, all);
    res.end();
  }
}

export function errorAnswer(error) {
  if (error instanceof HttpError) {
    const body = { error: error.code };
    if (error.userMessage) body.message = error.userMessage;
    return json(error.status, body);
  }
  console.error(error);
  return json(500, { error: "internal", message: "Vek's server had a problem. Try again in a moment." });
}

// Routes are written "conversations/:id/messages"; each path segment is decoded on its own,
// so an id the client encoded as one segment arrives whole.
export function createRouter() {
  const routes = [];
  const add = (method, pattern, handler) => routes.push({ method, parts: pattern.split("/"), handler });
  const match = (method, path) => {
    let segments;
    try {
      segments = path.split("/").map(decodeURIComponent);
    } catch {
      return { error: new HttpError(400, "invalid_path", "Something in that did not look right.") };
    }
    let pathMatched = false;
    for (const route of routes) {
      if (route.parts.length !== segments.length) continue;
      const params = {};
      const ok = route.parts.every((part, i) => {
        if (part.startsWith(":")) {
          params[part.slice(1)] = segments[i];
          return segments[i] !== "";
        }
        return part === segments[i];
      });
      if (!ok) continue;
      pathMatched = true;
      if (route.method === method) return { handler: route.handler, params };
    }
    return { error: pathMatched ? new HttpError(405, "method_not_allowed") : new HttpError(404, "not_found") };
  };
  return { add, match };
}
