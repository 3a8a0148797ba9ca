// @vitest-environment node
// The stand-in as scripts/run.sh runs it for a person: a sign-in kept across
// restarts in a state file of its own, the https certificate kept so a build
// that trusts it keeps working, and the machine's ffmpeg served as the
// managed download, the same bytes every time it is made.
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gunzipSync } from "node:zlib";

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { STATE_KIND } from "./durableState.mjs";
import { ffmpegPackage } from "./ffmpegPackage.mjs";
import { COLD_START_TIMEOUT_MS, endProgram, startProgram } from "./programRun";
import { FFMPEG_DOWNLOAD_NAME, FFMPEG_DOWNLOAD_PATH } from "./routes/tools.mjs";
import { DEMO_EMAIL, DEMO_PASSWORD, MAX_KEPT_TOKENS, programOptions, startFakeCloud, type RunningFakeCloud } from "./server.mjs";
import { makeLoopbackCertificate } from "./tls.mjs";

let dir: string;
const running: RunningFakeCloud[] = [];

beforeEach(async () => {
  dir = await mkdtemp(join(tmpdir(), "fake-cloud-kept-"));
});
afterEach(async () => {
  await Promise.all(running.splice(0).map((cloud) => cloud.close()));
  await rm(dir, { recursive: true, force: true });
});

async function start(stateFile: string): Promise<RunningFakeCloud> {
  const cloud = await startFakeCloud({ stateFile });
  running.push(cloud);
  return cloud;
}

async function stop(cloud: RunningFakeCloud): Promise<void> {
  running.splice(running.indexOf(cloud), 1);
  await cloud.close();
}

async function signIn(url: string): Promise<{ jwt: string; refreshToken: string }> {
  const reply = await fetch(`${url}/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email: DEMO_EMAIL, password: DEMO_PASSWORD }),
  });
  expect(reply.status).toBe(200);
  return (await reply.json()) as { jwt: string; refreshToken: string };
}

const profileStatus = async (url: string, jwt: string) =>
  (await fetch(`${url}/user/profile`, { headers: { Authorization: `Bearer ${jwt}` } })).status;

/** The status of a refresh with `refreshToken`. */
const refreshStatus = async (url: string, refreshToken: string) =>
  (
    await fetch(`${url}/auth/refresh`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email: DEMO_EMAIL, refreshToken }),
    })
  ).status;

describe("a state file", () => {
  it("keeps a sign-in across a restart: the tokens work, and new ones never repeat old names", async () => {
    const file = join(dir, "state", "state.json");
    const first = await start(file);
    const tokens = await signIn(first.url);
    await stop(first);

    const second = await start(file);
    expect(await profileStatus(second.url, tokens.jwt)).toBe(200);
    expect(await refreshStatus(second.url, tokens.refreshToken)).toBe(200);
    const again = await signIn(second.url);
    expect(again.jwt).not.toBe(tokens.jwt);
    // The refresh rotated the pair: the used refresh token is gone for good, also after a restart.
    await stop(second);
    const third = await start(file);
    expect(await refreshStatus(third.url, tokens.refreshToken)).toBe(401);
    expect(await profileStatus(third.url, again.jwt)).toBe(200);
  });

  it("is written whole through a temporary file, private to the user, only when something lasting changed", async () => {
    const file = join(dir, "state.json");
    const cloud = await start(file);
    expect(existsSync(file)).toBe(false);
    await fetch(`${cloud.url}/pricing`);
    expect(existsSync(file), "a request that changed nothing wrote nothing").toBe(false);

    await signIn(cloud.url);
    const written = JSON.parse(readFileSync(file, "utf8")) as Record<string, unknown>;
    expect(written).toMatchObject({ kind: STATE_KIND, serial: 1, accessTokens: { "fake-jwt-1": DEMO_EMAIL } });
    expect(statSync(file).mode & 0o777).toBe(0o600);
    expect(readdirSync(dir)).toEqual(["state.json"]);

    // Requests that only read (a status poll, the profile, a price list)
    // leave the file alone.
    const before = statSync(file);
    const { jwt } = await signIn(cloud.url);
    const signedIn = statSync(file);
    expect(signedIn.ino, "a sign-in is written").not.toBe(before.ino);
    for (const path of ["/pricing", "/ai/tasks/workers/status", "/user/profile"]) {
      expect((await fetch(`${cloud.url}${path}`, { headers: { Authorization: `Bearer ${jwt}` } })).status).toBe(200);
    }
    const after = statSync(file);
    expect([after.ino, after.mtimeMs]).toEqual([signedIn.ino, signedIn.mtimeMs]);

    // A reset is lasting too: the next start begins from the start.
    await fetch(`${cloud.url}/__control/reset`, { method: "POST" });
    expect(JSON.parse(readFileSync(file, "utf8"))).toMatchObject({ serial: 0, accessTokens: {} });
  });

  it("keeps a bounded number of tokens, dropping the oldest, however often a person signs in", async () => {
    const file = join(dir, "state.json");
    const cloud = await start(file);
    const first = await signIn(cloud.url);
    let last = first;
    for (let i = 0; i < MAX_KEPT_TOKENS; i += 1) last = await signIn(cloud.url);
    const kept = JSON.parse(readFileSync(file, "utf8")) as { accessTokens: Record<string, string>; refreshTokens: Record<string, string> };
    expect(Object.keys(kept.accessTokens)).toHaveLength(MAX_KEPT_TOKENS);
    expect(Object.keys(kept.refreshTokens)).toHaveLength(MAX_KEPT_TOKENS);
    expect(await profileStatus(cloud.url, first.jwt)).toBe(401);
    expect(await profileStatus(cloud.url, last.jwt)).toBe(200);
    expect(await refreshStatus(cloud.url, first.refreshToken)).toBe(401);
  });

  it.each([
    ["text that is not JSON", "{not json"],
    ["another kind of file", JSON.stringify({ kind: "something else" })],
    ["a counter that is not a number", JSON.stringify({ kind: STATE_KIND, version: 1, serial: "7", taskSerial: 0, uploadSerial: 0, accounts: [], accessTokens: {}, refreshTokens: {} })],
    ["tokens that name no text", JSON.stringify({ kind: STATE_KIND, version: 1, serial: 1, taskSerial: 0, uploadSerial: 0, accounts: [], accessTokens: { t: 1 }, refreshTokens: {} })],
  ])("sets aside %s untouched and starts afresh", async (_name, content) => {
    const file = join(dir, "state.json");
    writeFileSync(file, content);
    const warn = vi.spyOn(process.stderr, "write").mockImplementation(() => true);
    const cloud = await start(file);
    expect(warn.mock.calls.map(([text]) => String(text)).join("")).toMatch(/could not be read .* moved to .*state\.json\.unreadable-\d+, starting afresh/);
    const aside = readdirSync(dir).find((name) => name.startsWith("state.json.unreadable-"));
    expect(aside).toBeDefined();
    expect(readFileSync(join(dir, aside ?? ""), "utf8")).toBe(content);
    expect((await signIn(cloud.url)).jwt).toBe("fake-jwt-1");
  });
});

describe("the kept certificate", () => {
  it("is made once in its folder and used again, and survives the server that made it", async () => {
    const tls = join(dir, "tls");
    const first = await makeLoopbackCertificate({ dir: tls });
    await first.remove();
    const second = await makeLoopbackCertificate({ dir: tls });
    expect(second.caFile).toBe(join(tls, "cert.pem"));
    expect(Buffer.from(second.cert).equals(Buffer.from(first.cert))).toBe(true);
    expect(statSync(join(tls, "key.pem")).mode & 0o077).toBe(0);
  });

  it("is made again when the kept one cannot be used", async () => {
    const tls = join(dir, "tls");
    const made = await makeLoopbackCertificate({ dir: tls });
    writeFileSync(join(tls, "cert.pem"), "damaged\n");
    const remade = await makeLoopbackCertificate({ dir: tls });
    expect(remade.caFile).toBe(made.caFile);
    expect(readFileSync(remade.caFile, "utf8")).toMatch(/^-----BEGIN CERTIFICATE-----/);
    expect(Buffer.from(remade.cert).equals(Buffer.from(made.cert))).toBe(false);
    expect(readdirSync(tls).sort()).toEqual(["cert.pem", "key.pem"]);
  });
});

describe("the FFmpeg package", () => {
  function fakeFfmpeg(content: string): string {
    mkdirSync(join(dir, "bin"), { recursive: true });
    const path = join(dir, "bin", "ffmpeg");
    writeFileSync(path, content);
    chmodSync(path, 0o755);
    return path;
  }

  it("holds the executable gzip-compressed, with a fixed time, the same bytes every time it is made", async () => {
    const source = fakeFfmpeg("#!/bin/sh\necho ffmpeg\n");
    const made = await ffmpegPackage(join(dir, "cache"), { ffmpeg: source });
    expect(made.path).toBe(join(dir, "cache", FFMPEG_DOWNLOAD_NAME));
    const bytes = readFileSync(made.path);
    expect(bytes.length).toBe(made.size);
    expect(gunzipSync(bytes).toString()).toBe("#!/bin/sh\necho ffmpeg\n");
    // gzip -n: no name, and no time in the header.
    expect(bytes.readUInt32LE(4)).toBe(0);
    expect(bytes.readUInt8(3) & 0x08).toBe(0);
    expect(statSync(made.path).mtimeMs).toBe(0);

    await rm(join(dir, "cache"), { recursive: true });
    const remade = await ffmpegPackage(join(dir, "cache"), { ffmpeg: source });
    expect(remade.sha256).toBe(made.sha256);
  });

  it("is used again while its executable is unchanged, and made again when it changes", async () => {
    const source = fakeFfmpeg("first build\n");
    const cache = join(dir, "cache");
    const made = await ffmpegPackage(cache, { ffmpeg: source });
    const inode = statSync(made.path).ino;
    expect((await ffmpegPackage(cache, { ffmpeg: source })).sha256).toBe(made.sha256);
    expect(statSync(made.path).ino).toBe(inode);

    writeFileSync(source, "second build, longer\n");
    const changed = await ffmpegPackage(cache, { ffmpeg: source });
    expect(changed.sha256).not.toBe(made.sha256);
    expect(gunzipSync(readFileSync(changed.path)).toString()).toBe("second build, longer\n");
    expect(readdirSync(cache).sort()).toEqual([FFMPEG_DOWNLOAD_NAME, `${FFMPEG_DOWNLOAD_NAME}.json`]);
  });

  it("says so when there is no ffmpeg to make it from", async () => {
    await expect(ffmpegPackage(join(dir, "cache"), { ffmpeg: null })).rejects.toThrow(/no ffmpeg/);
  });
});

describe("as a program for a person", () => {
  const launch = (stateDir: string, cacheDir: string) => startProgram(["--https", "--state-dir", stateDir, "--cache-dir", cacheDir]);

  // Its first start has nothing to reuse: it makes the media, the package and the certificate.
  it("keeps its sign-in, certificate and package in the given folders across a restart", { timeout: COLD_START_TIMEOUT_MS }, async () => {
    const stateDir = join(dir, "state");
    const cacheDir = join(dir, "cache");
    const first = await launch(stateDir, cacheDir);
    let second: Awaited<ReturnType<typeof launch>> | undefined;
    try {
      expect(first.announced.https!.caFile).toBe(join(stateDir, "tls", "cert.pem"));
      expect(first.announced.ffmpeg!.path).toBe(join(cacheDir, FFMPEG_DOWNLOAD_NAME));
      const served = await fetch(`${first.announced.url}${FFMPEG_DOWNLOAD_PATH}`, { method: "HEAD" });
      expect(served.headers.get("content-length")).toBe(String(first.announced.ffmpeg!.size));
      const tokens = await signIn(first.announced.url);
      await endProgram(first.child);

      second = await launch(stateDir, cacheDir);
      expect(second.announced.url).not.toBe(first.announced.url);
      expect(second.announced.ffmpeg!.sha256).toBe(first.announced.ffmpeg!.sha256);
      expect(readFileSync(second.announced.https!.caFile, "utf8")).toBe(readFileSync(first.announced.https!.caFile, "utf8"));
      expect(await profileStatus(second.announced.url, tokens.jwt)).toBe(200);
      expect(existsSync(join(cacheDir, "media", "manifest.json"))).toBe(true);
    } finally {
      if (first.child.exitCode === null) await endProgram(first.child);
      if (second) await endProgram(second.child);
    }
  });

  it.each([
    [["--port", "0"], { port: 0, https: false }],
    [["--https", "--state-dir=/s", "--cache-dir", "/c"], { port: 0, https: true, stateDir: "/s", cacheDir: "/c" }],
    [["--media-dir", "/m"], { port: 0, https: false, mediaDir: "/m" }],
  ])("reads %j", (argv, options) => {
    expect(programOptions(argv)).toEqual(options);
  });

  it.each([
    [["--port", "70000"], /invalid port/],
    [["--state-dir"], /--state-dir needs a value/],
    [["--cache-dir="], /--cache-dir needs a value/],
    [["--media-dir"], /--media-dir needs a value/],
    [["--verbose"], /unknown option --verbose/],
  ])("refuses %j", (argv, message) => {
    expect(() => programOptions(argv)).toThrow(message);
  });
});
