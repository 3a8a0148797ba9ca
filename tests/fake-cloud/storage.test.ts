// @vitest-environment node
import { execFile } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { COLD_START_TIMEOUT_MS } from "./programRun";
import { prepareStorageMedia, storageUrl } from "./routes/storage.mjs";
import { startFakeCloud, type RunningFakeCloud } from "./server.mjs";

const run = promisify(execFile);
let cloud: RunningFakeCloud;
let folder: string;

// The media are made by one FFmpeg run, here rather than inside the first
// case that asks for one: that run is a cold start's work, and the cases'
// room is for their own spawns.
beforeAll(async () => {
  cloud = await startFakeCloud();
  folder = await mkdtemp(join(tmpdir(), "fake-cloud-storage-"));
  await prepareStorageMedia();
}, COLD_START_TIMEOUT_MS);
afterAll(async () => {
  await cloud.close();
  await rm(folder, { recursive: true, force: true });
});

async function probe(bytes: Uint8Array): Promise<{ codec: string; width?: number; duration?: number }> {
  const path = join(folder, `probe-${Math.random().toString(36).slice(2)}`);
  await writeFile(path, bytes);
  const { stdout } = await run("ffprobe", ["-v", "error", "-show_entries", "stream=codec_name,width:format=duration", "-of", "json", path]);
  const parsed = JSON.parse(stdout) as { streams: { codec_name: string; width?: number }[]; format: { duration?: string } };
  const [stream] = parsed.streams;
  return { codec: stream?.codec_name ?? "", width: stream?.width, duration: parsed.format.duration === undefined ? undefined : Number(parsed.format.duration) };
}

// Every case runs FFmpeg or ffprobe as a child process; on a machine busy
// with parallel builds a spawn alone can take seconds, so the cases get room.
const SPAWNS = { timeout: 60_000 };

describe("storage media under /s/zuvi/", SPAWNS, () => {
  it.each([
    ["fixtures/cat.png", "image/png", "png"],
    ["fixtures/clip.mp4", "video/mp4", "h264"],
    ["fixtures/clip_first.jpg", "image/jpeg", "mjpeg"],
    ["fixtures/clip_last.jpg", "image/jpeg", "mjpeg"],
    ["fixtures/tone.wav", "audio/wav", "pcm_s16le"],
    ["fixtures/cat_thumb.jpg", "image/jpeg", "mjpeg"],
    ["fixtures/poster.png", "image/png", "png"],
  ])("serves %s as %s without a token", async (key, type, codec) => {
    const reply = await fetch(storageUrl(cloud.url, key));
    expect(reply.status).toBe(200);
    expect(reply.headers.get("content-type")).toBe(type);
    const bytes = new Uint8Array(await reply.arrayBuffer());
    expect(Number(reply.headers.get("content-length"))).toBe(bytes.length);
    expect((await probe(bytes)).codec).toBe(codec);
  });

  it("serves a one-second video and the same bytes on every request", async () => {
    const first = new Uint8Array(await (await fetch(storageUrl(cloud.url, "fixtures/clip.mp4"))).arrayBuffer());
    const again = new Uint8Array(await (await fetch(storageUrl(cloud.url, "fixtures/clip.mp4"))).arrayBuffer());
    expect(again).toEqual(first);
    const { duration, width } = await probe(first);
    expect(width).toBe(64);
    expect(duration).toBeCloseTo(1, 1);
  });

  it.each(["fixtures/nothing.png", "fixtures", "constructor", "fixtures/cat.png%00.txt"])("answers 404 for %s", async (key) => {
    const reply = await fetch(`${cloud.url}/s/zuvi/${key}`);
    expect(reply.status).toBe(404);
  });
});
