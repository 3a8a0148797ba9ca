// @vitest-environment node
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { cp, mkdtemp, rm, writeFile } from "node:fs/promises";
import type { IncomingHttpHeaders } from "node:http";
import { get as httpsGet } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gunzipSync } from "node:zlib";

import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { controlClient, type Fault } from "./control.mjs";
import { FFMPEG_WRAPPER_SCRIPT, LARGE_FIXTURE_PADDING, makeFfmpegDownloadFixtures } from "./ffmpegFixtures.mjs";
import { FFMPEG_DOWNLOAD_NAME, FFMPEG_DOWNLOAD_PATH } from "./routes/tools.mjs";
import { COLD_START_TIMEOUT_MS, endProgram, startProgram } from "./programRun";
import { DEMO_EMAIL, DEMO_PASSWORD, startFakeCloud, type RunningFakeCloud } from "./server.mjs";

let cloud: RunningFakeCloud;
let control: ReturnType<typeof controlClient>;

beforeAll(async () => {
  cloud = await startFakeCloud();
  control = controlClient(cloud.url);
});
afterAll(async () => {
  await cloud.close();
});
beforeEach(async () => {
  await control.reset();
});

function post(path: string, body: unknown, headers: Record<string, string> = {}) {
  return fetch(`${cloud.url}${path}`, {
    method: "POST",
    headers: { "Content-Type": "application/json", ...headers },
    body: JSON.stringify(body),
  });
}

function get(path: string, token?: string, headers: Record<string, string> = {}) {
  return fetch(`${cloud.url}${path}`, {
    headers: token ? { Authorization: `Bearer ${token}`, ...headers } : headers,
  });
}

async function signIn(): Promise<{ jwt: string; refreshToken: string }> {
  const reply = await post("/auth/login", { email: DEMO_EMAIL, password: DEMO_PASSWORD });
  expect(reply.status).toBe(200);
  return (await reply.json()) as { jwt: string; refreshToken: string };
}

describe("sign-in and tokens", () => {
  it("signs the demo account in with its profile and credits", async () => {
    const reply = await post("/auth/login", { email: ` ${DEMO_EMAIL.toUpperCase()} `, password: DEMO_PASSWORD });
    expect(reply.status).toBe(200);
    const body = (await reply.json()) as Record<string, unknown>;
    expect(body).toMatchObject({
      jwt: expect.any(String),
      refreshToken: expect.any(String),
      adminRole: null,
      email: DEMO_EMAIL,
      user: { id: 1001, email: DEMO_EMAIL, username: "Demo Creator", credits: 2480, isVerified: true },
    });
    expect(body.jwt).not.toBe(body.refreshToken);
  });

  it.each([
    ["a wrong password", { email: DEMO_EMAIL, password: "nope" }, 401, "Invalid email or password"],
    ["an unknown account", { email: "who@example.com", password: DEMO_PASSWORD }, 401, "Invalid email or password"],
    ["no password", { email: DEMO_EMAIL }, 400, "Email and password are required"],
  ])("refuses %s", async (_name, body, status, error) => {
    const reply = await post("/auth/login", body);
    expect(reply.status).toBe(status);
    expect(await reply.json()).toEqual({ error });
  });

  it("answers protected routes only for a valid bearer token", async () => {
    const { jwt } = await signIn();
    for (const path of ["/user/profile", "/user/generation-stats", "/ai/tasks/workers/status"]) {
      expect((await get(path)).status, path).toBe(401);
      expect((await get(path, "made-up")).status, path).toBe(401);
      expect((await get(path, jwt)).status, path).toBe(200);
    }
  });

  it("rotates the refresh token: the used one stops working, the new pair works", async () => {
    const first = await signIn();
    const renewed = await post("/auth/refresh", { email: DEMO_EMAIL, refreshToken: first.refreshToken });
    expect(renewed.status).toBe(200);
    const pair = (await renewed.json()) as { jwt: string; refreshToken: string };
    expect(pair.jwt).not.toBe(first.jwt);
    expect(pair.refreshToken).not.toBe(first.refreshToken);
    expect((await get("/user/profile", pair.jwt)).status).toBe(200);

    const reused = await post("/auth/refresh", { email: DEMO_EMAIL, refreshToken: first.refreshToken });
    expect(reused.status).toBe(401);
    const wrongEmail = await post("/auth/refresh", { email: "other@zuvi.studio", refreshToken: pair.refreshToken });
    expect(wrongEmail.status).toBe(401);
  });

  it("can answer a refresh with a new access token only, keeping the refresh token valid", async () => {
    await control.setKnobs({ rotateRefreshTokens: false });
    const { refreshToken } = await signIn();
    for (let i = 0; i < 2; i += 1) {
      const reply = await post("/auth/refresh", { email: DEMO_EMAIL, refreshToken });
      expect(reply.status).toBe(200);
      const body = (await reply.json()) as Record<string, unknown>;
      expect(Object.keys(body)).toEqual(["jwt"]);
    }
  });

  it("revoking access tokens makes them fail while the refresh token still renews", async () => {
    const { jwt, refreshToken } = await signIn();
    await control.revokeTokens({ access: true });
    expect((await get("/user/profile", jwt)).status).toBe(401);
    const renewed = await post("/auth/refresh", { email: DEMO_EMAIL, refreshToken });
    expect(renewed.status).toBe(200);
  });

  it("issues the same tokens after a reset (deterministic)", async () => {
    const first = await signIn();
    await control.reset();
    expect(await signIn()).toEqual(first);
    expect((await get("/user/profile", first.jwt)).status).toBe(200);
  });
});

describe("user and worker replies", () => {
  it("serves the profile, the statistics and the worker status in their shapes", async () => {
    const { jwt } = await signIn();
    expect(await (await get("/user/profile", jwt)).json()).toEqual({
      id: 1001,
      email: DEMO_EMAIL,
      username: "Demo Creator",
      avatar: "",
      credits: 2480,
      isVerified: true,
      adminRole: null,
    });

    const stats = (await (await get("/user/generation-stats", jwt)).json()) as {
      totals: Record<string, number>;
      today: Record<string, number>;
      activity: { date: string; count: number }[];
    };
    expect(Object.keys(stats.totals).sort()).toEqual(["audio", "image", "text", "video"]);
    expect(Object.keys(stats.today).sort()).toEqual(["audio", "image", "text", "video"]);
    expect(stats.activity.length).toBeGreaterThan(0);
    for (const item of stats.activity) {
      expect(item.date).toMatch(/^\d{4}-\d{2}-\d{2}$/);
      expect(item.count).toBeGreaterThan(0);
    }

    const workers = (await (await get("/ai/tasks/workers/status", jwt)).json()) as {
      availableByExecutorKind: Record<string, number>;
      onlineByExecutorKind: Record<string, number>;
      availableCount: number;
      onlineCount: number;
    };
    expect(workers.availableByExecutorKind.zuviTask).toBeGreaterThan(0);
    const total = (counts: Record<string, number>) => Object.values(counts).reduce((a, b) => a + b, 0);
    expect(workers.availableCount).toBe(total(workers.availableByExecutorKind));
    expect(workers.onlineCount).toBe(total(workers.onlineByExecutorKind));
  });

  it("lets tests replace the worker status and patch the profile", async () => {
    const { jwt } = await signIn();
    const workers = { availableByExecutorKind: {}, onlineByExecutorKind: { zuviTask: 1 }, availableCount: 0, onlineCount: 1 };
    await control.setKnobs({ workers, profile: { credits: 0 } });
    expect(await (await get("/ai/tasks/workers/status", jwt)).json()).toEqual(workers);
    expect(await (await get("/user/profile", jwt)).json()).toMatchObject({ credits: 0, username: "Demo Creator" });
  });

  it("answers 404 for an unknown path and 405 for a known path with another method", async () => {
    expect((await get("/no/such/path")).status).toBe(404);
    expect((await get("/auth/login")).status).toBe(405);
  });
});

describe("CORS", () => {
  it("answers a preflight of the app's page with the allowed headers", async () => {
    const reply = await fetch(`${cloud.url}/user/profile`, {
      method: "OPTIONS",
      headers: {
        Origin: "zuvi://localhost",
        "Access-Control-Request-Method": "GET",
        "Access-Control-Request-Headers": "authorization,content-type",
      },
    });
    expect(reply.status).toBe(204);
    expect(reply.headers.get("access-control-allow-origin")).toBe("zuvi://localhost");
    const allowed = (reply.headers.get("access-control-allow-headers") ?? "").toLowerCase().split(/,\s*/);
    expect(allowed).toEqual(expect.arrayContaining(["authorization", "content-type"]));
    expect(reply.headers.get("access-control-allow-methods")).toContain("POST");
  });

  it("marks replies for the app's origin only", async () => {
    const ours = await post("/auth/login", { email: DEMO_EMAIL, password: DEMO_PASSWORD }, { Origin: "zuvi://localhost" });
    expect(ours.headers.get("access-control-allow-origin")).toBe("zuvi://localhost");
    const foreign = await post("/auth/login", { email: DEMO_EMAIL, password: DEMO_PASSWORD }, { Origin: "https://evil.example" });
    expect(foreign.headers.get("access-control-allow-origin")).toBeNull();
    const preflight = await fetch(`${cloud.url}/user/profile`, {
      method: "OPTIONS",
      headers: { Origin: "https://evil.example", "Access-Control-Request-Method": "GET" },
    });
    expect(preflight.status).toBe(403);
    expect(preflight.headers.get("access-control-allow-origin")).toBeNull();
  });
});

describe("knobs", () => {
  it.each<[string, Fault["reply"], number, string | null, string]>([
    ["413 with an error", { status: 413, json: { error: "body too big" } }, 413, "application/json", '{"error":"body too big"}'],
    ["500", { status: 500, json: { message: "boom" } }, 500, "application/json", '{"message":"boom"}'],
    ["malformed JSON", { status: 200, raw: "{not json", contentType: "application/json" }, 200, "application/json", "{not json"],
    ["an empty body", { status: 200, raw: "" }, 200, null, ""],
    ["204", { status: 204 }, 204, null, ""],
    ["a text body", { status: 200, text: "plain words" }, 200, "text/plain; charset=utf-8", "plain words"],
  ])("replaces a path's reply with %s", async (_name, reply, status, contentType, text) => {
    await control.setKnobs({ faults: [{ path: "/user/profile", reply }] });
    const answer = await get("/user/profile");
    expect(answer.status).toBe(status);
    expect(answer.headers.get("content-type")).toBe(contentType);
    expect(await answer.text()).toBe(text);
  });

  it("answers 401 once for a path, then normally", async () => {
    const { jwt } = await signIn();
    await control.setKnobs({ faults: [{ path: "/user/profile", times: 1, reply: { status: 401, json: { error: "expired" } } }] });
    expect((await get("/user/profile", jwt)).status).toBe(401);
    expect((await get("/user/profile", jwt)).status).toBe(200);
  });

  it("applies a fault only to its method", async () => {
    await control.setKnobs({ faults: [{ path: "/auth/login", method: "get", reply: { status: 418, text: "teapot" } }] });
    expect((await get("/auth/login")).status).toBe(418);
    expect((await post("/auth/login", { email: DEMO_EMAIL, password: DEMO_PASSWORD })).status).toBe(200);
  });

  it("drops the connection without a reply", async () => {
    await control.setKnobs({ faults: [{ path: "/user/profile", times: 1, drop: true }] });
    await expect(get("/user/profile")).rejects.toThrow();
    expect((await get("/user/profile")).status).toBe(401);
  });

  it("delays a path's reply", async () => {
    await control.setKnobs({ delays: { "/auth/login": 150 } });
    const started = performance.now();
    await signIn();
    expect(performance.now() - started).toBeGreaterThanOrEqual(140);
  });

  it.each([
    ["a knob it does not know", { nonsense: true }],
    ["a fault without reply", { faults: [{ path: "/x" }] }],
    ["a negative delay", { delays: { "/x": -1 } }],
  ])("refuses %s", async (_name, knobs) => {
    await expect(control.setKnobs(knobs as never)).rejects.toThrow(/fake cloud control/);
  });

  it("reset forgets knobs, tokens and the log", async () => {
    const { jwt } = await signIn();
    await control.setKnobs({ faults: [{ path: "/auth/login", reply: { status: 500, json: {} } }] });
    await control.reset();
    expect(await control.requests()).toEqual([]);
    expect((await get("/user/profile", jwt)).status).toBe(401);
    expect((await post("/auth/login", { email: DEMO_EMAIL, password: DEMO_PASSWORD })).status).toBe(200);
  });
});

describe("request log", () => {
  it("records method, path, chosen headers and the parsed body, filterable by path", async () => {
    const { jwt } = await signIn();
    await get("/user/profile", jwt, { Origin: "zuvi://localhost", "X-Studio-Channel": "beta" });

    const all = await control.requests();
    expect(all.map((entry) => `${entry.method} ${entry.path}`)).toEqual(["POST /auth/login", "GET /user/profile"]);
    expect(all[0]?.body).toEqual({ email: DEMO_EMAIL, password: DEMO_PASSWORD });
    expect(all[0]?.headers["content-type"]).toBe("application/json");

    const profile = await control.requests({ path: "/user/profile" });
    expect(profile).toHaveLength(1);
    expect(profile[0]?.headers).toMatchObject({
      authorization: `Bearer ${jwt}`,
      origin: "zuvi://localhost",
      "x-studio-channel": "beta",
    });
    expect(profile[0]?.body).toBeNull();
  });

  it("can be emptied without forgetting the tokens", async () => {
    const { jwt } = await signIn();
    await control.clearRequests();
    expect(await control.requests()).toEqual([]);
    expect((await get("/user/profile", jwt)).status).toBe(200);
    expect(await control.requests()).toHaveLength(1);
  });
});

describe("as a program", () => {
  let cacheDir: string;

  // A first start makes the media and the FFmpeg package into the cache; the
  // start under test reads them from there.
  beforeAll(async () => {
    cacheDir = await mkdtemp(join(tmpdir(), "fake-cloud-program-"));
    await endProgram((await startProgram(["--port", "0", "--cache-dir", cacheDir])).child);
  }, COLD_START_TIMEOUT_MS);
  afterAll(async () => {
    await rm(cacheDir, { recursive: true, force: true });
  });

  it("prints its port as a JSON line, serves, and stops on SIGTERM", async () => {
    const { child, announced } = await startProgram(["--port", "0", "--https", "--cache-dir", cacheDir]);
    try {
      expect(announced).toMatchObject({ event: "listening", demo: { email: DEMO_EMAIL, password: DEMO_PASSWORD } });
      expect(announced.url).toBe(`http://127.0.0.1:${announced.port}`);
      expect(announced.https?.url).toBe(`https://127.0.0.1:${announced.https?.port}`);
      expect(readFileSync(announced.https!.caFile, "utf8")).toMatch(/^-----BEGIN CERTIFICATE-----/);
      const reply = await fetch(`${announced.url}/auth/login`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ email: DEMO_EMAIL, password: DEMO_PASSWORD }),
      });
      expect(reply.status).toBe(200);
    } finally {
      expect(await endProgram(child)).toBe(0);
    }
  });

  it("serves the media a folder of its own holds, and nothing else of a cache", async () => {
    // A copy of the media the first start made, one medium changed: what is
    // served can only have come from the folder.
    const mediaDir = join(cacheDir, "shared-media");
    await cp(join(cacheDir, "media"), mediaDir, { recursive: true });
    const planted = readFileSync(join(mediaDir, "fixtures__poster.png"));
    await writeFile(join(mediaDir, "fixtures__cat.png"), planted);
    const { child, announced } = await startProgram(["--port", "0", "--media-dir", mediaDir]);
    try {
      expect(announced.ffmpeg).toBeUndefined();
      const cat = await fetch(`${announced.url}/s/zuvi/fixtures/cat.png`);
      expect(Buffer.from(await cat.arrayBuffer()).equals(planted)).toBe(true);
      expect((await fetch(`${announced.url}${FFMPEG_DOWNLOAD_PATH}`, { method: "HEAD" })).status).toBe(404);
    } finally {
      expect(await endProgram(child)).toBe(0);
    }
  });
});

const MEDIA_BODY = "0123456789abcdefghij";

function getMedia(name: string, headers: Record<string, string> = {}, method = "GET") {
  return fetch(`${cloud.url}/media/${name}`, { method, headers });
}

describe("media files", () => {
  it("serves a registered file whole with its type, length and a strong ETag, and HEAD without a body", async () => {
    const { etag, size } = await control.registerMedia({ name: "a.mp4", text: MEDIA_BODY, contentType: "video/mp4" });
    expect(size).toBe(20);
    expect(etag).toMatch(/^"[0-9a-f]{32}"$/);
    const whole = await getMedia("a.mp4");
    expect(whole.status).toBe(200);
    expect(whole.headers.get("content-type")).toBe("video/mp4");
    expect(whole.headers.get("content-length")).toBe("20");
    expect(whole.headers.get("etag")).toBe(etag);
    expect(await whole.text()).toBe(MEDIA_BODY);

    const head = await getMedia("a.mp4", {}, "HEAD");
    expect(head.status).toBe(200);
    expect(head.headers.get("content-length")).toBe("20");
    expect(await head.text()).toBe("");

    expect((await getMedia("other.mp4")).status).toBe(404);
  });

  it("answers single ranges with 206 or 416 and sends the whole file when If-Range no longer matches", async () => {
    const { etag } = await control.registerMedia({ name: "r.bin", base64: Buffer.from(MEDIA_BODY).toString("base64") });
    const cases: { range: string; ifRange?: string; status: number; body: string; contentRange: string | null }[] = [
      { range: "bytes=5-", status: 206, body: MEDIA_BODY.slice(5), contentRange: "bytes 5-19/20" },
      { range: "bytes=2-4", status: 206, body: "234", contentRange: "bytes 2-4/20" },
      { range: "bytes=-3", status: 206, body: "hij", contentRange: "bytes 17-19/20" },
      { range: "bytes=10-99", status: 206, body: MEDIA_BODY.slice(10), contentRange: "bytes 10-19/20" },
      { range: "bytes=20-", status: 416, body: "", contentRange: "bytes */20" },
      { range: "bytes=0-1,4-5", status: 200, body: MEDIA_BODY, contentRange: null },
      { range: "bytes=5-", ifRange: etag, status: 206, body: MEDIA_BODY.slice(5), contentRange: "bytes 5-19/20" },
      { range: "bytes=5-", ifRange: '"stale"', status: 200, body: MEDIA_BODY, contentRange: null },
    ];
    for (const c of cases) {
      const headers: Record<string, string> = { Range: c.range };
      if (c.ifRange) headers["If-Range"] = c.ifRange;
      const reply = await getMedia("r.bin", headers);
      expect({ range: c.range, ifRange: c.ifRange, status: reply.status, body: await reply.text(), contentRange: reply.headers.get("content-range") }).toEqual({ ...c });
    }
    const logged = await control.requests({ path: "/media/r.bin" });
    expect(logged.at(-1)?.headers).toMatchObject({ range: "bytes=5-", "if-range": '"stale"' });
  });

  it("logs the encoding a client asks for", async () => {
    await control.registerMedia({ name: "e.bin", text: MEDIA_BODY });
    await (await getMedia("e.bin", { "Accept-Encoding": "identity" })).text();
    const [entry] = await control.requests({ path: "/media/e.bin" });
    expect(entry?.headers["accept-encoding"]).toBe("identity");
  });

  it("drops the connection after the given bytes, sends without a length and pauses between pieces", async () => {
    await control.registerMedia({ name: "drop.bin", text: MEDIA_BODY, dropAfter: 5, pieceBytes: 5 });
    const dropped = await getMedia("drop.bin");
    expect(dropped.headers.get("content-length")).toBe("20");
    await expect(dropped.text()).rejects.toThrow();

    await control.registerMedia({ name: "open.bin", text: MEDIA_BODY, noLength: true });
    const open = await getMedia("open.bin");
    expect(open.headers.get("content-length")).toBeNull();
    expect(await open.text()).toBe(MEDIA_BODY);

    await control.registerMedia({ name: "slow.bin", text: MEDIA_BODY, pieceBytes: 5, pauseMs: 100 });
    const started = Date.now();
    expect(await (await getMedia("slow.bin")).text()).toBe(MEDIA_BODY);
    expect(Date.now() - started).toBeGreaterThanOrEqual(280);
  });

  // Reads a body until it holds `count` bytes (or ends); answers the text read so far.
  async function readAtLeast(reader: ReadableStreamDefaultReader<Uint8Array>, count: number): Promise<string> {
    let text = "";
    while (text.length < count) {
      const { value, done } = await reader.read();
      if (done) break;
      text += Buffer.from(value).toString("latin1");
    }
    return text;
  }

  it("holds a transfer at a byte until released, holds none after, and lets a range past the hold through", async () => {
    await control.registerMedia({ name: "held.bin", text: MEDIA_BODY, pieceBytes: 4, holdAt: 10 });
    expect(await control.heldMedia("held.bin")).toEqual({ name: "held.bin", waiting: 0 });
    const held = (await getMedia("held.bin")).body!.getReader();
    // Pieces of 4 stop short at the hold: every byte before it, none after.
    expect(await readAtLeast(held, 10)).toBe(MEDIA_BODY.slice(0, 10));
    // Asking does not let it go.
    expect(await control.heldMedia("held.bin")).toEqual({ name: "held.bin", waiting: 1 });

    const past = await getMedia("held.bin", { Range: "bytes=12-" });
    expect(await past.text()).toBe(MEDIA_BODY.slice(12));

    expect(await control.releaseMedia("held.bin")).toEqual({ name: "held.bin", waiting: 1 });
    expect(await readAtLeast(held, Number.POSITIVE_INFINITY)).toBe(MEDIA_BODY.slice(10));
    expect(await (await getMedia("held.bin")).text()).toBe(MEDIA_BODY);
    expect(await control.releaseMedia("held.bin")).toEqual({ name: "held.bin", waiting: 0 });

    await control.registerMedia({ name: "plain.bin", text: MEDIA_BODY });
    await expect(control.releaseMedia("plain.bin")).rejects.toThrow(/No held media plain.bin/);
    await expect(control.heldMedia("plain.bin")).rejects.toThrow(/No held media plain.bin/);
    await expect(control.registerMedia({ name: "a", text: "x", holdAt: 1.5 })).rejects.toThrow(/holdAt/);
  });

  it("lets a held transfer go on when the files are reset", async () => {
    await control.registerMedia({ name: "held.bin", text: MEDIA_BODY, holdAt: 0 });
    const reply = await getMedia("held.bin");
    expect(reply.headers.get("content-length")).toBe("20");
    const held = reply.body!.getReader();
    const rest = readAtLeast(held, Number.POSITIVE_INFINITY);
    await control.reset();
    expect(await rest).toBe(MEDIA_BODY);
  });

  it("refuses registrations it cannot serve", async () => {
    await expect(control.registerMedia({ name: "a/b", text: "x" })).rejects.toThrow(/name/);
    await expect(control.registerMedia({ name: "a" })).rejects.toThrow(/text, base64 or path/);
    await expect(control.registerMedia({ name: "a", text: "x", dropAfter: -1 })).rejects.toThrow(/dropAfter/);
  });
});

describe("over https: the FFmpeg download", () => {
  let secure: RunningFakeCloud;
  let secureControl: ReturnType<typeof controlClient>;
  let fixtures: Awaited<ReturnType<typeof makeFfmpegDownloadFixtures>>;
  let fixtureDir: string;

  beforeAll(async () => {
    secure = await startFakeCloud({ https: true });
    secureControl = controlClient(secure.url);
    fixtureDir = await mkdtemp(join(tmpdir(), "ffmpeg-fixtures-"));
    fixtures = await makeFfmpegDownloadFixtures(fixtureDir);
  });
  afterAll(async () => {
    await secure.close();
    await rm(fixtureDir, { recursive: true, force: true });
  });

  // node's https client, trusting only the listener's certificate.
  function fetchDownload(headers: Record<string, string> = {}) {
    return new Promise<{ status: number; headers: IncomingHttpHeaders; body: Buffer; aborted: boolean }>((resolve, reject) => {
      const request = httpsGet(
        `${secure.https?.url}${FFMPEG_DOWNLOAD_PATH}`,
        { ca: readFileSync(secure.https?.caFile ?? ""), headers },
        (reply) => {
          const pieces: Buffer[] = [];
          let aborted = false;
          reply.on("data", (piece: Buffer) => pieces.push(piece));
          reply.on("aborted", () => {
            aborted = true;
          });
          reply.on("error", () => {
            aborted = true;
          });
          reply.on("close", () => resolve({ status: reply.statusCode ?? 0, headers: reply.headers, body: Buffer.concat(pieces), aborted }));
        },
      );
      request.on("error", reject);
    });
  }

  it("listens on its own port with a certificate for 127.0.0.1 that its CA file makes trusted", async () => {
    expect(secure.https?.url).toBe(`https://127.0.0.1:${secure.https?.port}`);
    expect(secure.https?.port).not.toBe(secure.port);
    expect(readFileSync(secure.https?.caFile ?? "", "utf8")).toMatch(/^-----BEGIN CERTIFICATE-----/);
    await expect(
      new Promise((resolve, reject) => httpsGet(`${secure.https?.url}${FFMPEG_DOWNLOAD_PATH}`, resolve).on("error", reject)),
    ).rejects.toThrow(/self[- ]signed/i);
  });

  it("serves the registered fixture with its length, a strong ETag and byte ranges, and logs the request", async () => {
    const { etag } = await secureControl.registerMedia({ name: FFMPEG_DOWNLOAD_NAME, path: fixtures.script.path });
    const whole = await fetchDownload({ "Accept-Encoding": "identity" });
    expect(whole.status).toBe(200);
    expect(whole.headers["content-length"]).toBe(String(fixtures.script.size));
    expect(whole.headers.etag).toBe(etag);
    expect(createHash("sha256").update(whole.body).digest("hex")).toBe(fixtures.script.sha256);
    expect(gunzipSync(whole.body).toString()).toBe(FFMPEG_WRAPPER_SCRIPT);

    const rest = await fetchDownload({ Range: "bytes=10-", "If-Range": etag });
    expect(rest.status).toBe(206);
    expect(rest.headers["content-range"]).toBe(`bytes 10-${fixtures.script.size - 1}/${fixtures.script.size}`);
    expect(rest.body.equals(whole.body.subarray(10))).toBe(true);

    const logged = await secureControl.requests({ path: FFMPEG_DOWNLOAD_PATH });
    expect(logged.map((entry) => entry.headers)).toEqual([
      expect.objectContaining({ "accept-encoding": "identity" }),
      expect.objectContaining({ range: "bytes=10-", "if-range": etag }),
    ]);
  });

  it("has the media knobs: no length, a drop after N bytes, slow pieces", async () => {
    await secureControl.registerMedia({ name: FFMPEG_DOWNLOAD_NAME, path: fixtures.large.path, noLength: true });
    const open = await fetchDownload();
    expect(open.headers["content-length"]).toBeUndefined();
    expect(open.body.length).toBe(fixtures.large.size);

    await secureControl.registerMedia({ name: FFMPEG_DOWNLOAD_NAME, path: fixtures.large.path, dropAfter: 1 << 20 });
    const dropped = await fetchDownload();
    expect(dropped.headers["content-length"]).toBe(String(fixtures.large.size));
    expect(dropped.body.length).toBe(1 << 20);

    await secureControl.registerMedia({ name: FFMPEG_DOWNLOAD_NAME, path: fixtures.script.path, pieceBytes: 16, pauseMs: 50 });
    const started = Date.now();
    const slow = await fetchDownload();
    expect(slow.body.length).toBe(fixtures.script.size);
    expect(Date.now() - started).toBeGreaterThanOrEqual(50 * (Math.ceil(fixtures.script.size / 16) - 1) - 20);
  });

  it("makes fixtures that decode to the script, differ in one byte, and stop short", () => {
    const script = readFileSync(fixtures.script.path);
    const large = gunzipSync(readFileSync(fixtures.large.path));
    expect(large.subarray(0, FFMPEG_WRAPPER_SCRIPT.length).toString()).toBe(FFMPEG_WRAPPER_SCRIPT);
    expect(large.length).toBe(FFMPEG_WRAPPER_SCRIPT.length + LARGE_FIXTURE_PADDING);
    const changed = readFileSync(fixtures.changed.path);
    expect(changed.length).toBe(script.length);
    expect([...changed].filter((byte, i) => byte !== script[i])).toHaveLength(1);
    expect(fixtures.changed.sha256).not.toBe(fixtures.script.sha256);
    expect(() => gunzipSync(readFileSync(fixtures.truncated.path))).toThrow(/unexpected end/i);
  });
});

describe("update endpoint", () => {
  const endpoint = "/api/studio/updates/linux/x86_64/0.1.70";

  it("offers nothing until the update knob holds a description", async () => {
    const none = await get(endpoint, undefined, { "X-ZUVI-Client-Id": "studio-1", "X-ZUVI-Update-Channel": "beta" });
    expect(none.status).toBe(204);
    expect(await none.text()).toBe("");
    const [logged] = await control.requests({ path: endpoint });
    expect(logged?.headers).toMatchObject({ "x-zuvi-client-id": "studio-1", "x-zuvi-update-channel": "beta" });

    const update = { version: "0.1.71", notes: "n", pub_date: "2026-12-01T00:00:00Z", url: `${cloud.url}/media/pkg`, signature: "c2ln" };
    await control.setKnobs({ update });
    const offered = await get(endpoint);
    expect(offered.status).toBe(200);
    expect(offered.headers.get("content-type")).toBe("application/json");
    expect(await offered.json()).toEqual(update);

    await control.reset();
    expect((await get(endpoint)).status).toBe(204);
  });

  it("serves the package as a media file with ranges", async () => {
    const { size, etag } = await control.registerMedia({ name: "pkg", text: "#!/bin/sh\nexit 0\n" });
    const part = await get("/media/pkg", undefined, { Range: "bytes=10-", "If-Range": etag });
    expect(part.status).toBe(206);
    expect(part.headers.get("content-range")).toBe(`bytes 10-${size - 1}/${size}`);
    expect(await part.text()).toBe("exit 0\n");
  });
});
