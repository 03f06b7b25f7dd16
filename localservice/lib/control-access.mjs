// The test controls hand out sessions and show the request log with its bearer tokens, so only the
// test harness reaches them: it starts the service with a secret of its run and sends it along.
// Without a secret the controls are not there at all; their answers never carry CORS headers.
import { timingSafeEqual } from "node:crypto";
import { HttpError } from "./http.mjs";

export const CONTROL_SECRET_HEADER = "x-control-secret";

export function createControlAccess(secret) {
  const expected = secret ? Buffer.from(String(secret), "utf8") : null;
  return {
    check(req) {
      if (!expected) throw new HttpError(404, "not_found");
      const given = Buffer.from(String(req.headers[CONTROL_SECRET_HEADER] ?? ""), "utf8");
      if (given.length !== expected.length || !timingSafeEqual(given, expected)) throw new HttpError(403, "forbidden");
    },
  };
}
