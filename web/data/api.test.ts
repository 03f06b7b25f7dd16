import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiClient, ApiError, ChooseWorkspaceError } from "./api";

type Answer = { status: number; body?: string } | "fail";

function mockFetch(answer: Answer) {
  const fn = vi.fn(async (_url: string, _init?: RequestInit) => {
    if (answer === "fail") throw new TypeError("Failed to fetch");
    return new Response(answer.body ?? null, { status: answer.status });
  });
  vi.stubGlobal("fetch", fn);
  return fn;
}

function client(base = "https://svc.test", token: () => string | null = () => "t1") {
  const onUnauthorized = vi.fn();
  const onMeetingsOnly = vi.fn();
  return { api: new ApiClient(base, token, onUnauthorized, onMeetingsOnly), onUnauthorized, onMeetingsOnly };
}

async function failure(p: Promise<unknown>): Promise<ApiError> {
  try {
    await p;
  } catch (e) {
    return e as ApiError;
  }
  throw new Error("expected a failure");
}

afterEach(() => vi.unstubAllGlobals());

describe("request URLs", () => {
  it.each([
    ["https://svc.test", () => new ApiClient("https://svc.test", () => null).me(), "https://svc.test/app-api/v1/me"],
    ["one trailing slash", () => new ApiClient("https://svc.test/", () => null).me(), "https://svc.test/app-api/v1/me"],
    [
      "two trailing slashes",
      () => new ApiClient("https://svc.test//", () => null).me(),
      "https://svc.test//app-api/v1/me",
    ],
    [
      "messages without options",
      () => client().api.messages(7),
      "https://svc.test/app-api/v1/conversations/7/messages",
    ],
    [
      "messages with before and thread",
      () => client().api.messages(7, { before: 120, thread_root_id: 99 }),
      "https://svc.test/app-api/v1/conversations/7/messages?before=120&thread_root_id=99",
    ],
    [
      "null thread left out",
      () => client().api.messages(7, { thread_root_id: null }),
      "https://svc.test/app-api/v1/conversations/7/messages",
    ],
    [
      "link key with a blank",
      () => client().api.linkConnection("google drive"),
      "https://svc.test/app-api/v1/connections/google%20drive/link",
    ],
    [
      "page family with a blank",
      () => client().api.openPage("weekly report"),
      "https://svc.test/app-api/v1/pages/weekly%20report/open",
    ],
    [
      "id holding / ? #",
      () => client().api.removeMember("a/b?c#d"),
      "https://svc.test/app-api/v1/members/a%2Fb%3Fc%23d",
    ],
    [
      "meetings before",
      () => client().api.meetings({ before: "2026-01-01T00:00:00Z" }),
      "https://svc.test/app-api/v1/meetings?before=2026-01-01T00%3A00%3A00Z",
    ],
    [
      "action item",
      () => client().api.decideActionItem("ab-1", 5, "do"),
      "https://svc.test/app-api/v1/meetings/ab-1/action_items/5/decision",
    ],
  ])("%s", async (_name, call, expected) => {
    const fetch = mockFetch({ status: 200, body: '{"meeting":{},"action_item":{}}' });
    await call();
    expect(fetch.mock.calls[0][0]).toBe(expected);
  });

  it.each(["..", ".", "%2e%2E", ""])("refuses the id %j without sending", async (id) => {
    const fetch = mockFetch({ status: 200, body: "{}" });
    const err = await failure(client().api.deleteSchedule(id));
    expect(err).toBeInstanceOf(ApiError);
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe("request headers and bodies", () => {
  it("sends the bearer only on authenticated calls and JSON with its content type", async () => {
    const fetch = mockFetch({ status: 200, body: "{}" });
    const { api } = client();
    await api.requestCode("a@b.c");
    await api.markRead(3, 41);
    const [, signIn] = fetch.mock.calls[0];
    const [, mark] = fetch.mock.calls[1];
    expect(signIn!.headers).toEqual({ Accept: "application/json", "Content-Type": "application/json" });
    expect(mark!.headers).toEqual({
      Accept: "application/json",
      "Content-Type": "application/json",
      Authorization: "Bearer t1",
    });
    expect(mark!.body).toBe('{"message_id":41}');
  });

  it("posts a multipart form with one files[] part per file in order", async () => {
    const fetch = mockFetch({ status: 200, body: "{}" });
    const files = [new File(["a"], "one.txt"), new File(["b"], "two.png")];
    await client().api.postMessage(3, { body: "hi", thread_root_id: 9, files });
    const init = fetch.mock.calls[0][1]!;
    const form = init.body as FormData;
    expect(init.headers).toEqual({ Accept: "application/json", Authorization: "Bearer t1" });
    expect([...form.keys()]).toEqual(["body", "thread_root_id", "files[]", "files[]"]);
    expect(form.getAll("files[]").map((f) => (f as File).name)).toEqual(["one.txt", "two.png"]);
  });

  it("omits an empty meeting title and a missing workspace", async () => {
    const fetch = mockFetch({ status: 200, body: '{"meeting":{"id":"m1"}}' });
    const { api } = client();
    expect(await api.createMeeting({ title: "", started_at: "2026-01-01T00:00:00.000Z" })).toEqual({ id: "m1" });
    await api.verify({ email: "a@b.c", code: "123456", device_name: "Mac", platform: "web" });
    expect(fetch.mock.calls[0][1]!.body).toBe('{"started_at":"2026-01-01T00:00:00.000Z"}');
    expect(JSON.parse(fetch.mock.calls[1][1]!.body as string)).not.toHaveProperty("workspace_id");
  });
});

describe("status handling", () => {
  it.each<[string, Answer, unknown]>([
    ["200 with JSON", { status: 200, body: '[{"id":1}]' }, [{ id: 1 }]],
    ["200 empty", { status: 200, body: "" }, null],
    ["200 not JSON", { status: 200, body: "<html>" }, null],
    ["204", { status: 204 }, undefined],
    ["202", { status: 202, body: "ignored" }, undefined],
  ])("%s", async (_name, answer, result) => {
    mockFetch(answer);
    expect(await client().api.request("GET", "x")).toEqual(result);
  });

  it.each<[string, Answer, number, string, string]>([
    [
      "code text beats message",
      { status: 422, body: '{"error":"invite_limit_reached","message":"other"}' },
      422,
      "invite_limit_reached",
      "Your workspace has sent all the invites it can for now: 50 a day, and up to 100 waiting at once. Revoke invites nobody used, or try again tomorrow.",
    ],
    [
      "service message for an unknown code",
      { status: 400, body: '{"error":"bad_name","message":"Name taken."}' },
      400,
      "bad_name",
      "Name taken.",
    ],
    [
      "HTML error page",
      { status: 502, body: "<html>bad gateway</html>" },
      502,
      "error",
      "Vek's server had a problem. Try again in a moment.",
    ],
    [
      "null error and message",
      { status: 404, body: '{"error":null,"message":null}' },
      404,
      "error",
      "That could not be found. It may have been removed.",
    ],
    ["403", { status: 403, body: "" }, 403, "error", "You do not have permission to do that."],
    ["413", { status: 413 }, 413, "error", "That is too large to send."],
    ["429", { status: 429 }, 429, "error", "Too many tries. Wait a minute and try again."],
    [
      "409 without workspaces",
      { status: 409, body: '{"error":"conflict"}' },
      409,
      "conflict",
      "Something went wrong. Try again.",
    ],
    [
      "inherited name is no code",
      { status: 400, body: '{"error":"toString"}' },
      400,
      "toString",
      "Something went wrong. Try again.",
    ],
    ["no connection", "fail", 0, "offline", "Could not reach Vek. Check your connection and try again."],
  ])("%s", async (_name, answer, status, code, message) => {
    mockFetch(answer);
    const err = await failure(client().api.request("GET", "x"));
    expect(err).toBeInstanceOf(ApiError);
    expect([err.status, err.code, err.message]).toEqual([status, code, message]);
  });

  it("turns a 409 with workspaces into a choice, in order", async () => {
    mockFetch({ status: 409, body: '{"workspaces":[{"id":2,"name":"B"},{"id":1,"name":"A"}]}' });
    const err = await failure(client().api.verify({ email: "a", code: "1", device_name: "d", platform: "web" }));
    expect(err).toBeInstanceOf(ChooseWorkspaceError);
    expect([err.status, err.code, err.message]).toEqual([409, "choose_workspace", "Pick a workspace."]);
    expect((err as ChooseWorkspaceError).workspaces).toEqual([
      { id: 2, name: "B" },
      { id: 1, name: "A" },
    ]);
  });

  it.each<[string, (api: ApiClient) => Promise<unknown>, () => string | null, boolean]>([
    ["authenticated call with the current token", (api) => api.me(), () => "t1", true],
    ["sign-in call without bearer", (api) => api.requestCode("a@b.c"), () => "t1", false],
  ])("401: %s", async (_name, call, token, signsOut) => {
    mockFetch({ status: 401, body: "" });
    const { api, onUnauthorized } = client("https://svc.test", token);
    const err = await failure(call(api));
    expect([err.status, err.message]).toEqual([401, "Something went wrong. Try again."]);
    expect(onUnauthorized).toHaveBeenCalledTimes(signsOut ? 1 : 0);
  });

  it("401 to a request sent with an earlier token signs nobody out", async () => {
    let current = "old";
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => {
        current = "new"; // a sign-in completed while the request was under way
        return new Response("", { status: 401 });
      }),
    );
    const { api, onUnauthorized } = client("https://svc.test", () => current);
    await failure(api.me());
    expect(onUnauthorized).not.toHaveBeenCalled();
  });

  it("403 meetings_only switches mode and still fails", async () => {
    mockFetch({ status: 403, body: '{"error":"meetings_only"}' });
    const { api, onMeetingsOnly } = client();
    const err = await failure(api.conversations());
    expect(err.code).toBe("meetings_only");
    expect(onMeetingsOnly).toHaveBeenCalledTimes(1);
  });
});

describe("downloadArtifact", () => {
  it("sends only the bearer header and answers the bytes", async () => {
    const fetch = mockFetch({ status: 200, body: "bytes" });
    const blob = await client().api.downloadArtifact(12);
    expect(await blob.text()).toBe("bytes");
    expect(fetch.mock.calls[0][0]).toBe("https://svc.test/app-api/v1/artifacts/12");
    expect(fetch.mock.calls[0][1]!.headers).toEqual({ Authorization: "Bearer t1" });
  });

  it("fails with download_failed and runs no callback on 401", async () => {
    mockFetch({ status: 401, body: "" });
    const { api, onUnauthorized } = client();
    const err = await failure(api.downloadArtifact(12));
    expect([err.status, err.code, err.message]).toEqual([401, "download_failed", "That file could not be downloaded."]);
    expect(onUnauthorized).not.toHaveBeenCalled();
  });
});
