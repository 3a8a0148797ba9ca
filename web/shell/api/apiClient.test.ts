import { afterEach, describe, expect, it, vi } from "vitest";

import type { FaultReply } from "../../../tests/fake-cloud/control.mjs";
import {
  API_TIMEOUT_MS,
  ApiClientError,
  REQUEST_TIMED_OUT_MESSAGE,
  SESSION_EXPIRED_MESSAGE,
  UPLOAD_TOO_LARGE_MESSAGE,
  apiRequest,
  apiUrl,
  refreshSession,
} from "./apiClient";
import { AUTH_STORAGE_KEYS, storeAuthTokens } from "./authStorage";
import { DEMO_EMAIL, pointApiAt, useFakeCloud } from "./testing/fakeCloud";

const cloud = useFakeCloud();

const ALL_KEYS = Object.values(AUTH_STORAGE_KEYS);
const storedKeys = () => ALL_KEYS.filter((key) => localStorage.getItem(key) !== null);

async function signedIn(): Promise<{ jwt: string; refreshToken: string }> {
  const tokens = await cloud.signIn();
  storeAuthTokens({
    email: DEMO_EMAIL,
    jwt: tokens.jwt,
    refreshToken: tokens.refreshToken,
    user: { adminRole: null, avatar: "", credits: 1, email: DEMO_EMAIL, id: 1001, initials: "DC", name: "Demo Creator" },
  });
  return tokens;
}

async function failure(promise: Promise<unknown>): Promise<ApiClientError> {
  const error: unknown = await promise.then(
    () => {
      throw new Error("the call succeeded");
    },
    (reason: unknown) => reason,
  );
  expect(error).toBeInstanceOf(ApiClientError);
  return error as ApiClientError;
}

describe("apiUrl", () => {
  it("puts relative paths under the host's API base and leaves absolute URLs alone", () => {
    pointApiAt("http://127.0.0.1:9/base/");
    expect(apiUrl("/user/profile")).toBe("http://127.0.0.1:9/base/user/profile");
    expect(apiUrl("user/profile")).toBe("http://127.0.0.1:9/base/user/profile");
    expect(apiUrl("HTTPS://media.example/x.png")).toBe("HTTPS://media.example/x.png");
    expect(apiUrl("http://other.example/a")).toBe("http://other.example/a");
  });

  it("falls back to the build's address, else the page's own origin, outside the desktop app", () => {
    delete window.__ZUVI_HOST__;
    vi.stubEnv("VITE_ZUVI_API_BASE", "http://127.0.0.1:8/api");
    expect(apiUrl("auth/login")).toBe("http://127.0.0.1:8/api/auth/login");
    vi.stubEnv("VITE_ZUVI_API_BASE", "");
    expect(apiUrl("auth/login")).toBe("/auth/login");
    vi.unstubAllEnvs();
  });
});

describe("token refresh", () => {
  it("renews once for three calls that all get 401, then repeats each with the new token", async () => {
    const { jwt: oldJwt, refreshToken: oldRefresh } = await signedIn();
    await cloud.control.revokeTokens({ access: true });
    // The renewal answers slowly enough that every 401 arrives while it runs.
    await cloud.control.setKnobs({ delays: { "/auth/refresh": 150 } });

    const replies = await Promise.all([
      apiRequest<{ email: string }>("/user/profile"),
      apiRequest<{ email: string }>("/user/profile"),
      apiRequest<{ email: string }>("/user/profile"),
    ]);
    expect(replies.map((reply) => reply.email)).toEqual([DEMO_EMAIL, DEMO_EMAIL, DEMO_EMAIL]);

    const refreshes = await cloud.control.requests({ path: "/auth/refresh" });
    expect(refreshes).toHaveLength(1);
    expect(refreshes[0]?.body).toEqual({ email: DEMO_EMAIL, refreshToken: oldRefresh });
    expect(refreshes[0]?.headers.authorization).toBeUndefined();

    const newJwt = localStorage.getItem("jwt");
    expect(newJwt).not.toBe(oldJwt);
    expect(localStorage.getItem("refreshToken")).not.toBe(oldRefresh);
    const bearers = (await cloud.control.requests({ path: "/user/profile" })).map((entry) => entry.headers.authorization);
    expect(bearers).toEqual([
      ...Array<string>(3).fill(`Bearer ${oldJwt}`),
      ...Array<string>(3).fill(`Bearer ${newJwt}`),
    ]);
  });

  it("keeps the stored refresh token when the renewal does not send a new one", async () => {
    const { jwt, refreshToken } = await signedIn();
    await cloud.control.setKnobs({ rotateRefreshTokens: false });
    await cloud.control.revokeTokens({ access: true });

    await expect(apiRequest("/user/profile")).resolves.toMatchObject({ email: DEMO_EMAIL });
    expect(localStorage.getItem("refreshToken")).toBe(refreshToken);
    expect(localStorage.getItem("refreshEmail")).toBe(DEMO_EMAIL);
    expect(localStorage.getItem("jwt")).not.toBe(jwt);
    expect(localStorage.getItem("jwt")).toMatch(/\S/);
  });

  it("clears the four keys and reports an expired session when the renewal is refused", async () => {
    await signedIn();
    await cloud.control.revokeTokens({ access: true, refresh: true });

    const error = await failure(apiRequest("/user/profile"));
    expect(error.message).toBe(SESSION_EXPIRED_MESSAGE);
    expect(error.status).toBe(401);
    expect(error.body).toEqual({ error: "Unauthorized" });
    expect(storedKeys()).toEqual([]);
  });

  it.each<[string, FaultReply]>([
    ["a body that is not an object", { status: 200, json: ["fake-jwt-99"] }],
    ["an object without jwt", { status: 200, json: { refreshToken: "r" } }],
    ["an empty jwt", { status: 200, json: { jwt: "" } }],
  ])("counts a renewal with %s as failed", async (_name, reply) => {
    await signedIn();
    await cloud.control.setKnobs({ faults: [{ path: "/auth/refresh", reply }] });
    await cloud.control.setKnobs({ faults: [{ path: "/user/profile", reply: { status: 403, json: { error: "no" } } }] });

    const error = await failure(apiRequest("/user/profile"));
    expect(error.message).toBe(SESSION_EXPIRED_MESSAGE);
    expect(error.status).toBe(403);
    expect(storedKeys()).toEqual([]);
  });

  it("sends no renewal without a stored pair, and renews again once a pair is stored", async () => {
    const tokens = await cloud.signIn();
    localStorage.setItem("jwt", "stale");
    const first = await failure(apiRequest("/user/profile"));
    expect(first.message).toBe(SESSION_EXPIRED_MESSAGE);
    expect(await cloud.control.requests({ path: "/auth/refresh" })).toEqual([]);

    storeAuthTokens({ email: DEMO_EMAIL, jwt: "stale-again", refreshToken: tokens.refreshToken });
    await expect(apiRequest("/user/profile")).resolves.toMatchObject({ email: DEMO_EMAIL });
    expect(await cloud.control.requests({ path: "/auth/refresh" })).toHaveLength(1);
  });

  it("fails with the repeat's own error and keeps the sign-in when the repeat answers 500", async () => {
    await signedIn();
    await cloud.control.setKnobs({
      faults: [
        { path: "/user/profile", times: 1, reply: { status: 401, json: { error: "expired" } } },
        { path: "/user/profile", times: 1, reply: { status: 500, json: { error: "database on fire" } } },
      ],
    });
    const error = await failure(apiRequest("/user/profile"));
    expect(error.message).toBe("database on fire");
    expect(error.status).toBe(500);
    expect(storedKeys()).toEqual(ALL_KEYS);
  });

  it("does not renew for a refused sign-in", async () => {
    await signedIn();
    const error = await failure(
      apiRequest("/auth/login", { method: "POST", body: JSON.stringify({ email: DEMO_EMAIL, password: "wrong" }) }),
    );
    expect(error.message).toBe("Invalid email or password");
    expect(error.status).toBe(401);
    expect(await cloud.control.requests({ path: "/auth/refresh" })).toEqual([]);
    expect(storedKeys()).toEqual(ALL_KEYS);
  });

  it("without browser storage sends no token, clears nothing and reports an expired session", async () => {
    await signedIn();
    const storage = vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    try {
      const error = await failure(apiRequest("/user/profile"));
      expect(error.message).toBe(SESSION_EXPIRED_MESSAGE);
      expect(await refreshSession()).toBe(false);
    } finally {
      storage.mockRestore();
    }
    const [call] = await cloud.control.requests({ path: "/user/profile" });
    expect(call?.headers.authorization).toBeUndefined();
    expect(storedKeys()).toEqual(ALL_KEYS);
  });
});

describe("replies", () => {
  it.each<[string, FaultReply, unknown]>([
    ["204", { status: 204 }, null],
    ["an empty 200", { status: 200, raw: "" }, null],
    ["JSON with a malformed body", { status: 200, raw: "{oops", contentType: "application/json; charset=utf-8" }, "{oops"],
    ["plain text", { status: 200, text: "hello" }, "hello"],
    ["JSON", { status: 201, json: { ok: [1, 2] } }, { ok: [1, 2] }],
  ])("answers %s", async (_name, reply, expected) => {
    await cloud.control.setKnobs({ faults: [{ path: "/probe", reply }] });
    await expect(apiRequest("/probe")).resolves.toEqual(expected);
  });

  it.each<[string, FaultReply, string, unknown]>([
    ["413 even with an error field", { status: 413, json: { error: "nginx says no" } }, UPLOAD_TOO_LARGE_MESSAGE, { error: "nginx says no" }],
    ["error before message", { status: 400, json: { error: "bad", message: "ignored" } }, "bad", { error: "bad", message: "ignored" }],
    ["message when error is empty", { status: 422, json: { error: "", message: "too long" } }, "too long", { error: "", message: "too long" }],
    ["an empty object", { status: 500, json: {} }, "Request failed", {}],
    ["an array", { status: 500, json: [1] }, "Request failed", [1]],
    ["a text body unchanged", { status: 502, text: "  gateway down \n" }, "  gateway down \n", "  gateway down \n"],
    ["a body of blanks", { status: 503, text: "   " }, "Request failed (503)", "   "],
    ["no body", { status: 500, raw: "" }, "Request failed (500)", null],
  ])("fails with %s", async (_name, reply, message, body) => {
    await cloud.control.setKnobs({ faults: [{ path: "/probe", reply }] });
    const error = await failure(apiRequest("/probe"));
    expect(error.name).toBe("ApiClientError");
    expect(error.message).toBe(message);
    expect(error.status).toBe(reply.status);
    expect(error.body).toEqual(body);
  });

  it("reports a dropped connection with status 0 and the original failure", async () => {
    await cloud.control.setKnobs({ faults: [{ path: "/probe", drop: true }] });
    const error = await failure(apiRequest("/probe"));
    expect(error.status).toBe(0);
    expect(error.message).not.toBe("");
    expect((error.body as { original: unknown }).original).toBeInstanceOf(Error);
  });

  it("reports a refused connection with status 0", async () => {
    pointApiAt("http://127.0.0.1:1");
    const error = await failure(apiRequest("/user/profile"));
    expect(error.status).toBe(0);
  });
});

describe("requests", () => {
  it("keeps the caller's headers, marks text bodies as JSON and sends the token to absolute URLs too", async () => {
    const { jwt } = await signedIn();
    await apiRequest("/auth/login", {
      method: "POST",
      body: JSON.stringify({ email: DEMO_EMAIL, password: "zuvi-demo" }),
      headers: { "X-Studio-Trace": "t-1" },
    });
    await apiRequest(`${cloud.url.replace("http://", "HTTP://")}/user/profile`);
    await apiRequest("/probe-upload", {
      method: "POST",
      body: JSON.stringify({ a: 1 }),
      headers: { "Content-Type": "text/plain" },
    }).catch(() => undefined);

    const [login] = await cloud.control.requests({ path: "/auth/login" });
    expect(login?.headers).toMatchObject({
      "content-type": "application/json",
      "x-studio-trace": "t-1",
      authorization: `Bearer ${jwt}`,
    });
    const [profile] = await cloud.control.requests({ path: "/user/profile" });
    expect(profile?.headers.authorization).toBe(`Bearer ${jwt}`);
    const [upload] = await cloud.control.requests({ path: "/probe-upload" });
    expect(upload?.headers["content-type"]).toBe("text/plain");
  });

  it("ignores the caller's abort signal", async () => {
    await signedIn();
    const caller = new AbortController();
    await cloud.control.setKnobs({ delays: { "/user/profile": 50 } });
    const call = apiRequest("/user/profile", { signal: caller.signal });
    caller.abort();
    await expect(call).resolves.toMatchObject({ email: DEMO_EMAIL });
  });
});

describe("time-out", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  // A fetch that never answers until aborted, or answers from `script`.
  function stubFetch(script: (url: string, init: RequestInit) => Promise<Response> | undefined) {
    const fetchStub = vi.fn((input: RequestInfo | URL, init: RequestInit = {}) => {
      const answer = script(String(input), init);
      if (answer) return answer;
      return new Promise<Response>((_resolve, reject) => {
        const abort = () => reject(new DOMException("aborted", "AbortError"));
        if (init.signal?.aborted) abort();
        else init.signal?.addEventListener("abort", abort);
      });
    });
    vi.stubGlobal("fetch", fetchStub);
    return fetchStub;
  }

  const json = (status: number, body: unknown) =>
    Promise.resolve(new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } }));

  it("ends a call after 300 s with status 408 and no body", async () => {
    vi.useFakeTimers();
    stubFetch(() => undefined);
    const call = failure(apiRequest("/slow"));
    await vi.advanceTimersByTimeAsync(API_TIMEOUT_MS - 1);
    let settled = false;
    void call.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const error = await call;
    expect(error.message).toBe(REQUEST_TIMED_OUT_MESSAGE);
    expect(error.status).toBe(408);
    expect("body" in error).toBe(false);
  });

  it.each([
    ["succeeds", true, REQUEST_TIMED_OUT_MESSAGE, 408],
    ["fails", false, SESSION_EXPIRED_MESSAGE, 401],
  ])("when the time runs out while waiting for a renewal that then %s", async (_name, renews, message, status) => {
    vi.useFakeTimers();
    storeAuthTokens({ email: DEMO_EMAIL, jwt: "old", refreshToken: "r1" });
    let releaseRefresh: (reply: Response) => void = () => undefined;
    const fetchStub = stubFetch((url) => {
      if (url.endsWith("/auth/refresh")) {
        return new Promise<Response>((resolve) => {
          releaseRefresh = resolve;
        });
      }
      if (fetchStub.mock.calls.length === 1) return json(401, { error: "expired" });
      return undefined;
    });
    const call = failure(apiRequest("/user/profile"));
    await vi.advanceTimersByTimeAsync(API_TIMEOUT_MS + 10);
    releaseRefresh(
      new Response(renews ? JSON.stringify({ jwt: "new" }) : "", {
        status: renews ? 200 : 401,
        headers: { "Content-Type": "application/json" },
      }),
    );
    await vi.advanceTimersByTimeAsync(0);
    const error = await call;
    expect(error.message).toBe(message);
    expect(error.status).toBe(status);
  });
});
