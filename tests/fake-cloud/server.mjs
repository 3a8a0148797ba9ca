// A local stand-in for the cloud service: plain node:http, loopback only,
// deterministic, with knobs that tests set over a control endpoint and a log
// of every request it received.
//
//   node tests/fake-cloud/server.mjs [--port N] [--https] [--state-dir DIR] [--cache-dir DIR]
//                                    [--media-dir DIR] (or FAKE_CLOUD_PORT=N)
//
// prints one JSON line {"event":"listening","port":...,"url":...,"demo":{...},
// "https":{"port":...,"url":...,"caFile":...},"ffmpeg":{...}} once it listens;
// port 0 (the default) picks a free port. With --https the same routes also
// answer over https on a port of their own, with a certificate for 127.0.0.1
// made at start (the CA file that clients trust); without it there is no
// "https" member, and no certificate is made.
//
// For a person using the application (scripts/run.sh) rather than a test:
// --state-dir keeps the accounts and the tokens issued in DIR/state.json, so
// a sign-in survives a restart, and the https certificate in DIR/tls, so a
// client that trusts it once keeps trusting it; --cache-dir keeps the served
// media in DIR/media and serves the machine's ffmpeg as the managed FFmpeg
// download, made once into DIR ("ffmpeg" names its path, size and sha256).
// --media-dir keeps the served media alone in DIR (in place of DIR/media):
// the stand-ins of one test run share them instead of each running FFmpeg.

import http from "node:http";
import https from "node:https";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

import { DEMO_EMAIL, DEMO_PASSWORD, defaultAccounts } from "./accounts.mjs";
import { stateKeeper } from "./durableState.mjs";
import { ffmpegPackage } from "./ffmpegPackage.mjs";
import { defaultPricing, releaseTask } from "./routes/generation.mjs";
import { defaultRoutes } from "./routes/index.mjs";
import { heldMedia, registerMedia, releaseAllMedia, releaseMedia } from "./routes/media.mjs";
import { prepareStorageMedia } from "./routes/storage.mjs";
import { FFMPEG_DOWNLOAD_NAME } from "./routes/tools.mjs";
import { makeLoopbackCertificate } from "./tls.mjs";

export { DEMO_EMAIL, DEMO_PASSWORD };

export const HOST = "127.0.0.1";

// Origins whose pages may call the service: the desktop app's page and the
// development server.
export const APP_ORIGINS = ["zuvi://localhost", "http://127.0.0.1:1430", "http://localhost:1430"];
export const CORS_ALLOWED_HEADERS = ["Authorization", "Content-Type", "X-ZUVI-Node-Request"];
export const CORS_ALLOWED_METHODS = ["GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"];

// Large enough for a run input of a few hundred megabytes uploaded whole.
const MAX_BODY_BYTES = 512 * 1024 * 1024;
const LOGGED_TEXT_LIMIT = 64 * 1024;
const LOGGED_HEADERS = [
  "authorization",
  "content-type",
  "content-length",
  "origin",
  "accept",
  "range",
  "if-range",
  "accept-encoding",
];
const CONTROL_PREFIX = "/__control/";
// Tokens of either kind kept at most, the oldest dropped first: every sign-in
// makes a pair and nothing signs out, so a long-lived state would otherwise
// grow without end. A dropped token answers as an expired one would.
export const MAX_KEPT_TOKENS = 100;

function keepBounded(tokens, token, email) {
  tokens.set(token, email);
  for (const oldest of tokens.keys()) {
    if (tokens.size <= MAX_KEPT_TOKENS) break;
    tokens.delete(oldest);
  }
}

/** Mutable state of one server; `reset` puts it back to the start. */
export class FakeCloudState {
  constructor() {
    this.reset();
    this.lastingChange = false;
  }

  reset() {
    // A transfer held on a file forgotten here could never be let go otherwise.
    releaseAllMedia(this);
    /** whether the part kept across restarts changed since it was last saved */
    this.lastingChange = true;
    /** @type {Map<string, import("./accounts.d.mts").FakeAccount>} */
    this.accounts = new Map(defaultAccounts().map((account) => [account.email, account]));
    /** access token -> e-mail address */
    this.accessTokens = new Map();
    /** refresh token -> e-mail address */
    this.refreshTokens = new Map();
    this.serial = 0;
    this.knobs = defaultKnobs();
    /** @type {object[]} */
    this.requests = [];
    /** storage key -> {bytes, contentType} of media uploaded since the last reset */
    this.uploads = new Map();
    this.uploadSerial = 0;
    /** name -> file served at /media/<name> (see routes/media.mjs) */
    this.media = new Map();
    /** task id -> generation task created since the last reset (see routes/generation.mjs) */
    this.tasks = new Map();
    this.taskSerial = 0;
    /** storage key of a generated output -> the medium it serves */
    this.generatedKeys = new Map();
  }

  nextSerial() {
    this.lastingChange = true;
    this.serial += 1;
    return this.serial;
  }

  nextTaskSerial() {
    this.lastingChange = true;
    this.taskSerial += 1;
    return this.taskSerial;
  }

  nextUploadSerial() {
    this.lastingChange = true;
    this.uploadSerial += 1;
    return this.uploadSerial;
  }

  issueTokens(email) {
    const serial = this.nextSerial();
    const jwt = `fake-jwt-${serial}`;
    const refreshToken = `fake-refresh-${serial}`;
    keepBounded(this.accessTokens, jwt, email);
    keepBounded(this.refreshTokens, refreshToken, email);
    return { jwt, refreshToken };
  }

  issueAccessToken(email) {
    const jwt = `fake-jwt-${this.nextSerial()}`;
    keepBounded(this.accessTokens, jwt, email);
    return jwt;
  }

  /** Makes a refresh token unusable; answers whether it was one. */
  dropRefreshToken(token) {
    const dropped = this.refreshTokens.delete(token);
    if (dropped) this.lastingChange = true;
    return dropped;
  }

  accountForBearer(authorization) {
    if (typeof authorization !== "string") return null;
    const match = /^Bearer (.+)$/.exec(authorization);
    if (!match) return null;
    const email = this.accessTokens.get(match[1]);
    return email === undefined ? null : (this.accounts.get(email) ?? null);
  }

  /** Every access token issued so far stops working, as if it had expired. */
  revokeAccessTokens() {
    this.lastingChange = true;
    this.accessTokens.clear();
  }

  revokeRefreshTokens() {
    this.lastingChange = true;
    this.refreshTokens.clear();
  }
}

function defaultKnobs() {
  return {
    /** path -> milliseconds to wait before answering */
    delays: {},
    /** one-shot or standing replacements of a path's reply, first match wins */
    faults: [],
    /** when false, a refresh answers only a new jwt and the refresh token stays valid */
    rotateRefreshTokens: true,
    /** members merged into every profile reply */
    profile: {},
    /** replaces the worker status reply when set */
    workers: null,
    /** replaces the generation statistics reply when set */
    generationStats: null,
    /** the update endpoint's offer: null answers 204, an object 200 with it */
    update: null,
    /** the reply of GET /pricing, any JSON */
    pricing: defaultPricing(),
    /** scripts of the next tasks or of named ones (routes/generation.mjs) */
    tasks: [],
  };
}

/**
 * Merges a knob update: delays are merged by path, faults appended, every
 * other knob replaced.
 */
export function applyKnobs(state, update) {
  if (update === null || typeof update !== "object" || Array.isArray(update)) {
    throw new Error("knobs must be a JSON object");
  }
  for (const [name, value] of Object.entries(update)) {
    if (name === "delays") {
      if (value === null || typeof value !== "object") throw new Error("delays must be an object");
      for (const [path, ms] of Object.entries(value)) {
        if (typeof ms !== "number" || !(ms >= 0)) throw new Error(`delay of ${path} must be a number >= 0`);
        state.knobs.delays[path] = ms;
      }
    } else if (name === "faults") {
      if (!Array.isArray(value)) throw new Error("faults must be an array");
      for (const fault of value) state.knobs.faults.push(checkFault(fault));
    } else if (name in state.knobs) {
      state.knobs[name] = value;
    } else {
      throw new Error(`unknown knob ${name}`);
    }
  }
}

function checkFault(fault) {
  if (fault === null || typeof fault !== "object") throw new Error("a fault must be an object");
  if (typeof fault.path !== "string" || !fault.path.startsWith("/")) throw new Error("a fault needs a path");
  if (!fault.drop && (fault.reply === null || typeof fault.reply !== "object")) {
    throw new Error("a fault needs a reply or drop: true");
  }
  if (fault.reply && typeof fault.reply.status !== "number") throw new Error("a fault reply needs a status");
  const times = fault.times === undefined ? Number.POSITIVE_INFINITY : fault.times;
  if (typeof times !== "number" || !(times >= 1)) throw new Error("times must be a number >= 1");
  return { ...fault, method: fault.method?.toUpperCase(), times };
}

function takeFault(state, method, path) {
  const faults = state.knobs.faults;
  const index = faults.findIndex((fault) => fault.path === path && (!fault.method || fault.method === method));
  if (index < 0) return null;
  const fault = faults[index];
  fault.times -= 1;
  if (fault.times <= 0) faults.splice(index, 1);
  return fault;
}

// ---------------------------------------------------------------- routing

function compileRoute(route) {
  const names = [];
  const source = route.path
    .split("/")
    .map((segment) => {
      if (segment.startsWith(":")) {
        names.push(segment.slice(1));
        return "([^/]+)";
      }
      // "*name" takes the rest of the path, slashes included (storage keys).
      if (segment.startsWith("*")) {
        names.push(segment.slice(1));
        return "(.+)";
      }
      return segment.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    })
    .join("/");
  return { ...route, method: route.method.toUpperCase(), pattern: new RegExp(`^${source}$`), names };
}

function findRoute(routes, method, path) {
  let pathMatched = false;
  for (const route of routes) {
    const match = route.pattern.exec(path);
    if (!match) continue;
    pathMatched = true;
    if (route.method !== method) continue;
    const params = {};
    route.names.forEach((name, i) => {
      params[name] = decodeURIComponent(match[i + 1]);
    });
    return { route, params };
  }
  return { route: null, pathMatched };
}

// ---------------------------------------------------------------- replies

function corsHeaders(origin) {
  if (typeof origin !== "string" || !APP_ORIGINS.includes(origin)) return {};
  return {
    "Access-Control-Allow-Origin": origin,
    "Access-Control-Expose-Headers": "Content-Type, Content-Length",
    Vary: "Origin",
  };
}

/**
 * Writes a reply description: {status, json} | {status, text} | {status, raw}
 * | {status, bytes} | {status} (empty body); `contentType` and `headers` are
 * optional. {status, headers, stream(res)} writes its own body (and its own
 * framing headers) after the head.
 */
function send(res, origin, reply) {
  const headers = { ...corsHeaders(origin), ...(reply.headers ?? {}) };
  if (reply.stream) {
    res.writeHead(reply.status, headers);
    return reply.stream(res);
  }
  let body = "";
  if (reply.json !== undefined) {
    body = JSON.stringify(reply.json);
    headers["Content-Type"] = reply.contentType ?? "application/json";
  } else if (reply.text !== undefined) {
    body = String(reply.text);
    headers["Content-Type"] = reply.contentType ?? "text/plain; charset=utf-8";
  } else if (reply.raw !== undefined) {
    body = String(reply.raw);
    if (reply.contentType) headers["Content-Type"] = reply.contentType;
  } else if (reply.bytes !== undefined) {
    body = reply.bytes;
    headers["Content-Type"] = reply.contentType ?? "application/octet-stream";
  }
  if (reply.status === 204 || reply.status === 304) body = "";
  else headers["Content-Length"] = String(Buffer.byteLength(body));
  res.writeHead(reply.status, headers);
  res.end(body);
}

function sendControl(res, status, json) {
  const body = JSON.stringify(json);
  res.writeHead(status, { "Content-Type": "application/json", "Content-Length": String(Buffer.byteLength(body)) });
  res.end(body);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on("data", (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        reject(Object.assign(new Error("request body too large"), { tooLarge: true }));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

function parseJsonBody(headers, raw) {
  const type = String(headers["content-type"] ?? "").toLowerCase();
  if (!type.includes("application/json") || raw.length === 0) return undefined;
  try {
    return JSON.parse(raw.toString("utf8"));
  } catch {
    return undefined;
  }
}

function logEntry(state, req, path, query, raw, json) {
  const headers = {};
  for (const name of LOGGED_HEADERS) {
    if (req.headers[name] !== undefined) headers[name] = req.headers[name];
  }
  for (const [name, value] of Object.entries(req.headers)) {
    if (name.startsWith("x-")) headers[name] = value;
  }
  let body = null;
  if (json !== undefined) body = json;
  else if (raw.length > 0 && raw.length <= LOGGED_TEXT_LIMIT) body = raw.toString("utf8");
  state.requests.push({
    seq: state.requests.length + 1,
    method: req.method,
    path,
    query,
    headers,
    body,
    bodyBytes: raw.length,
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---------------------------------------------------------------- control

async function handleControl(state, req, res, path, url) {
  try {
    if (req.method === "POST" && path === "/__control/knobs") {
      const raw = await readBody(req);
      applyKnobs(state, raw.length === 0 ? {} : JSON.parse(raw.toString("utf8")));
      return sendControl(res, 200, state.knobs);
    }
    if (req.method === "GET" && path === "/__control/knobs") return sendControl(res, 200, state.knobs);
    if (req.method === "GET" && path === "/__control/requests") {
      const wantPath = url.searchParams.get("path");
      const wantMethod = url.searchParams.get("method")?.toUpperCase();
      const list = state.requests.filter(
        (entry) => (!wantPath || entry.path === wantPath) && (!wantMethod || entry.method === wantMethod),
      );
      return sendControl(res, 200, list);
    }
    if (req.method === "POST" && path === "/__control/media") {
      const raw = await readBody(req);
      return sendControl(res, 200, await registerMedia(state, JSON.parse(raw.toString("utf8"))));
    }
    if (req.method === "DELETE" && path === "/__control/requests") {
      state.requests = [];
      return sendControl(res, 200, { ok: true });
    }
    if (req.method === "POST" && path === "/__control/reset") {
      state.reset();
      return sendControl(res, 200, { ok: true });
    }
    const mediaHeld = /^\/__control\/media\/([^/]+)\/held$/.exec(path);
    if (req.method === "GET" && mediaHeld) {
      const name = decodeURIComponent(mediaHeld[1]);
      const waiting = heldMedia(state, name);
      return waiting === null ? sendControl(res, 404, { error: `No held media ${name}` }) : sendControl(res, 200, { name, waiting });
    }
    const mediaRelease = /^\/__control\/media\/([^/]+)\/release$/.exec(path);
    if (req.method === "POST" && mediaRelease) {
      const name = decodeURIComponent(mediaRelease[1]);
      const waiting = releaseMedia(state, name);
      return waiting === null ? sendControl(res, 404, { error: `No held media ${name}` }) : sendControl(res, 200, { name, waiting });
    }
    const release = /^\/__control\/tasks\/([^/]+)\/release$/.exec(path);
    if (req.method === "POST" && release) {
      const taskId = decodeURIComponent(release[1]);
      return releaseTask(state, taskId) ? sendControl(res, 200, { ok: true, taskId }) : sendControl(res, 404, { error: `No task ${taskId}` });
    }
    if (req.method === "POST" && path === "/__control/revoke-tokens") {
      const raw = await readBody(req);
      const which = raw.length === 0 ? { access: true } : JSON.parse(raw.toString("utf8"));
      if (which.access) state.revokeAccessTokens();
      if (which.refresh) state.revokeRefreshTokens();
      return sendControl(res, 200, { ok: true });
    }
    return sendControl(res, 404, { error: `Unknown control endpoint ${req.method} ${path}` });
  } catch (error) {
    return sendControl(res, 400, { error: error instanceof Error ? error.message : String(error) });
  }
}

// ---------------------------------------------------------------- server

/**
 * Builds a fake cloud server (not yet listening). Extra routes are tried
 * before the default ones. With `stateFile` the durable state (accounts,
 * tokens, counters) is read from that file and written back after every
 * request that changed it.
 */
export function createFakeCloud({ routes = [], stateFile } = {}) {
  const state = new FakeCloudState();
  const table = [...routes, ...defaultRoutes].map(compileRoute);
  const keeper = stateFile === undefined ? null : stateKeeper(state, stateFile);
  if (keeper?.loaded.outcome === "set-aside") {
    process.stderr.write(`fake cloud: ${stateFile} could not be read (${keeper.loaded.reason}); moved to ${keeper.loaded.aside}, starting afresh\n`);
  }
  const keep = () => {
    try {
      keeper?.save();
    } catch (error) {
      process.stderr.write(`fake cloud: the state could not be saved to ${stateFile}: ${error?.message ?? error}\n`);
    }
  };

  const onRequest = (req, res) => {
    handle(req, res)
      .catch((error) => {
        if (!res.headersSent) sendControl(res, 500, { error: String(error?.message ?? error) });
        else res.destroy();
      })
      .finally(keep);
  };
  const server = http.createServer(onRequest);
  /** The https listener and its certificate, once listenHttps has run. */
  let secure = null;
  // A connection the server drops for idling can be the one a client has just
  // sent its next request on: the client reads ECONNRESET ("fetch failed").
  // A page that draws for seconds between two requests hits that window on a
  // loaded machine, so connections stay open until the client or close() ends
  // them.
  server.keepAliveTimeout = 0;

  async function handle(req, res) {
    const url = new URL(req.url ?? "/", `http://${HOST}`);
    const path = url.pathname;
    const method = (req.method ?? "GET").toUpperCase();
    const origin = req.headers.origin;

    if (path.startsWith(CONTROL_PREFIX)) return handleControl(state, req, res, path, url);

    if (method === "OPTIONS") {
      state.requests.push({ seq: state.requests.length + 1, method, path, query: url.search, headers: { origin }, body: null, bodyBytes: 0 });
      if (!corsHeaders(origin)["Access-Control-Allow-Origin"]) {
        return send(res, undefined, { status: 403, text: "Origin not allowed" });
      }
      return send(res, origin, {
        status: 204,
        headers: {
          "Access-Control-Allow-Methods": CORS_ALLOWED_METHODS.join(", "),
          "Access-Control-Allow-Headers": CORS_ALLOWED_HEADERS.join(", "),
          "Access-Control-Max-Age": "600",
        },
      });
    }

    let raw;
    try {
      raw = await readBody(req);
    } catch (error) {
      if (error?.tooLarge) return send(res, origin, { status: 413, json: { error: "Payload too large" } });
      throw error;
    }
    const json = parseJsonBody(req.headers, raw);
    logEntry(state, req, path, url.search, raw, json);

    const delay = state.knobs.delays[path];
    if (delay) await sleep(delay);

    const fault = takeFault(state, method, path);
    if (fault?.drop) {
      req.socket.destroy();
      return;
    }
    if (fault) return send(res, origin, fault.reply);

    const { route, params, pathMatched } = findRoute(table, method, path);
    if (!route) {
      return send(res, origin, pathMatched ? { status: 405, json: { error: "Method not allowed" } } : { status: 404, json: { error: "Not found" } });
    }
    let account = null;
    if (route.auth) {
      account = state.accountForBearer(req.headers.authorization);
      if (!account) return send(res, origin, { status: 401, json: { error: "Unauthorized" } });
    }
    const reply = await route.handle({ method, path, params, query: url.searchParams, headers: req.headers, rawBody: raw, json, account, state });
    return send(res, origin, reply);
  }

  return {
    server,
    state,
    /** Starts listening on 127.0.0.1; resolves with the port and base URL. */
    listen(port = 0) {
      return new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, HOST, () => {
          server.off("error", reject);
          const address = server.address();
          const chosen = typeof address === "object" && address ? address.port : port;
          resolve({ port: chosen, url: `http://${HOST}:${chosen}` });
        });
      });
    },
    /**
     * Serves the same routes, state and log over https on 127.0.0.1; resolves
     * with the port, the base URL and the CA file that makes a client trust it.
     * With `tlsDir` the certificate is kept there and used again next time.
     */
    async listenHttps(port = 0, { tlsDir } = {}) {
      const certificate = await makeLoopbackCertificate({ dir: tlsDir });
      const secureServer = https.createServer({ cert: certificate.cert, key: certificate.key }, onRequest);
      secureServer.keepAliveTimeout = 0;
      secure = { server: secureServer, certificate };
      await new Promise((resolve, reject) => {
        secureServer.once("error", reject);
        secureServer.listen(port, HOST, () => {
          secureServer.off("error", reject);
          resolve();
        });
      });
      const chosen = secureServer.address().port;
      return { port: chosen, url: `https://${HOST}:${chosen}`, caFile: certificate.caFile };
    },
    close() {
      const closing = [server];
      if (secure) closing.push(secure.server);
      return Promise.all(
        closing.map(
          (each) =>
            new Promise((resolve) => {
              each.closeAllConnections?.();
              each.close(() => resolve());
            }),
        ),
      ).then(() => secure?.certificate.remove());
    },
  };
}

/**
 * Starts a fake cloud on a free loopback port. The served media are made on
 * first use here; the program makes them before it says it listens.
 */
export async function startFakeCloud(options = {}) {
  const cloud = createFakeCloud(options);
  const { port, url } = await cloud.listen(options.port ?? 0);
  const secure = options.https ? await cloud.listenHttps(0, { tlsDir: options.tlsDir }) : undefined;
  return { ...cloud, port, url, https: secure };
}

/** The program's options: {port, https, stateDir?, cacheDir?, mediaDir?}; throws on a bad one. */
export function programOptions(argv, env = {}) {
  const options = { port: env.FAKE_CLOUD_PORT ? Number(env.FAKE_CLOUD_PORT) : 0, https: false };
  const valued = { "--port": "port", "--state-dir": "stateDir", "--cache-dir": "cacheDir", "--media-dir": "mediaDir" };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === "--https") {
      options.https = true;
      continue;
    }
    const [name, inline] = arg.includes("=") ? [arg.slice(0, arg.indexOf("=")), arg.slice(arg.indexOf("=") + 1)] : [arg, undefined];
    const key = valued[name];
    if (key === undefined) throw new Error(`unknown option ${arg}`);
    const value = inline ?? argv[(i += 1)];
    if (value === undefined || value === "") throw new Error(`${name} needs a value`);
    options[key] = key === "port" ? Number(value) : value;
  }
  if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) throw new Error(`invalid port ${options.port}`);
  return options;
}

async function main() {
  let options;
  try {
    options = programOptions(process.argv.slice(2), process.env);
  } catch (error) {
    process.stderr.write(`fake cloud: ${error.message}\n`);
    process.exit(2);
  }
  const { stateDir, cacheDir } = options;
  const mediaDir = options.mediaDir ?? (cacheDir === undefined ? undefined : join(cacheDir, "media"));
  // Before the listening line: no request of a test or a person waits on FFmpeg.
  const [, ffmpeg] = await Promise.all([
    prepareStorageMedia({ cacheDir: mediaDir }),
    cacheDir === undefined ? undefined : ffmpegPackage(cacheDir),
  ]);
  const cloud = await startFakeCloud({
    port: options.port,
    https: options.https,
    stateFile: stateDir === undefined ? undefined : join(stateDir, "state.json"),
    tlsDir: stateDir === undefined ? undefined : join(stateDir, "tls"),
  });
  if (ffmpeg !== undefined) await registerMedia(cloud.state, { name: FFMPEG_DOWNLOAD_NAME, path: ffmpeg.path });
  process.stdout.write(
    `${JSON.stringify({
      event: "listening",
      port: cloud.port,
      url: cloud.url,
      demo: { email: DEMO_EMAIL, password: DEMO_PASSWORD },
      https: cloud.https,
      ffmpeg: ffmpeg === undefined ? undefined : { path: ffmpeg.path, size: ffmpeg.size, sha256: ffmpeg.sha256 },
    })}\n`,
  );
  const stop = () => {
    cloud.close().then(() => process.exit(0));
  };
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  main().catch((error) => {
    process.stderr.write(`fake cloud: ${error?.stack ?? error}\n`);
    process.exit(1);
  });
}
