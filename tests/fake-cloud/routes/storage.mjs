// Object storage as the service's site serves it under /s/zuvi/<key>: no
// token needed. The fixture media and the media of generated outputs are made
// with FFmpeg once per process, when the server starts (or on first request
// for a server that did not wait), so every test sees the same bytes. A
// server given a cache folder keeps them there and reads them back on its
// next start instead of running FFmpeg again.

import { execFile } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

import { writeFileAtomically } from "../atomicFile.mjs";

const run = promisify(execFile);

const SOURCE = "testsrc2=size=64x48:rate=10";

const H264 = ["-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-f", "mp4"];
const WAV = ["-c:a", "pcm_s16le", "-f", "wav"];

/**
 * One still picture of a generated source, optionally taken at a later time.
 * The source ends after a second: in a run with other outputs an endless one
 * would keep FFmpeg reading after the picture is written.
 */
function still(source, codec, ...seek) {
  return { inputs: [`${source}:duration=1`], output: [...seek, "-frames:v", "1", "-f", "image2", "-c:v", codec] };
}

/**
 * key -> the content type it is served with, the FFmpeg sources it is made
 * of (lavfi graphs, mapped in order) and its output options.
 */
export const STORAGE_MEDIA = {
  "fixtures/cat.png": { contentType: "image/png", ...still(SOURCE, "png") },
  "fixtures/clip.mp4": { contentType: "video/mp4", inputs: [`${SOURCE}:duration=1`], output: H264 },
  "fixtures/clip_first.jpg": { contentType: "image/jpeg", ...still(SOURCE, "mjpeg") },
  "fixtures/clip_last.jpg": { contentType: "image/jpeg", ...still(SOURCE, "mjpeg", "-ss", "0.9") },
  "fixtures/cat_thumb.jpg": { contentType: "image/jpeg", ...still("testsrc2=size=32x24", "mjpeg") },
  "fixtures/poster.png": { contentType: "image/png", ...still("smptebars=size=64x48", "png") },
  "fixtures/tone.wav": { contentType: "audio/wav", inputs: ["sine=frequency=440:duration=0.5"], output: WAV },
  // What finished generation tasks hand out (routes/generation.mjs): each
  // task's output keys name one of these.
  "generated/image.png": { contentType: "image/png", ...still("testsrc=size=64x48", "png") },
  "generated/video.mp4": {
    contentType: "video/mp4",
    inputs: ["testsrc=size=64x48:rate=10:duration=1", "sine=frequency=330:duration=1"],
    output: [...H264, "-c:a", "aac", "-shortest"],
  },
  "generated/video_first.jpg": { contentType: "image/jpeg", ...still("testsrc=size=64x48:rate=10", "mjpeg") },
  "generated/video_last.jpg": { contentType: "image/jpeg", ...still("testsrc=size=64x48:rate=10", "mjpeg", "-ss", "0.9") },
  "generated/video_thumb.jpg": { contentType: "image/jpeg", ...still("testsrc=size=32x24", "mjpeg") },
  "generated/audio.wav": { contentType: "audio/wav", inputs: ["sine=frequency=523:duration=0.5"], output: WAV },
  "generated/vocals.wav": { contentType: "audio/wav", inputs: ["sine=frequency=660:duration=0.5"], output: WAV },
  "generated/instrumental.wav": { contentType: "audio/wav", inputs: ["sine=frequency=220:duration=0.5"], output: WAV },
};

/**
 * Every medium in one FFmpeg run: starting FFmpeg costs far more than these
 * tiny encodes, and every fake cloud of a test run makes them.
 */
async function makeAllMedia() {
  const keys = Object.keys(STORAGE_MEDIA);
  const folder = await mkdtemp(join(tmpdir(), "fake-cloud-media-"));
  try {
    const inputs = [];
    const outputs = [];
    keys.forEach((key, i) => {
      const { inputs: sources, output } = STORAGE_MEDIA[key];
      const maps = sources.flatMap((source) => {
        inputs.push("-f", "lavfi", "-i", source);
        return ["-map", String(inputs.length / 4 - 1)];
      });
      outputs.push(...maps, ...output, join(folder, String(i)));
    });
    await run("ffmpeg", ["-hide_banner", "-loglevel", "error", "-nostdin", ...inputs, ...outputs]);
    const made = new Map();
    for (const [i, key] of keys.entries()) made.set(key, await readFile(join(folder, String(i))));
    return made;
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

/** Names what the media are made of: a cache made from other definitions is not used. */
const MEDIA_RECIPE = createHash("sha256").update(JSON.stringify(STORAGE_MEDIA)).digest("hex");
const cachedName = (key) => key.replaceAll("/", "__");

/** The media from `dir` when it holds them all for the current recipe; else made and written there. */
async function cachedMedia(dir) {
  try {
    const manifest = JSON.parse(await readFile(join(dir, "manifest.json"), "utf8"));
    if (manifest.recipe === MEDIA_RECIPE) {
      const made = new Map();
      for (const key of Object.keys(STORAGE_MEDIA)) made.set(key, await readFile(join(dir, cachedName(key))));
      return made;
    }
  } catch {
    // missing or partial: made again
  }
  const made = await makeAllMedia();
  for (const [key, bytes] of made) writeFileAtomically(join(dir, cachedName(key)), bytes, 0o644);
  // Written last: a manifest names a complete set.
  writeFileAtomically(join(dir, "manifest.json"), JSON.stringify({ recipe: MEDIA_RECIPE }), 0o644);
  return made;
}

let making = null;

/**
 * Makes every medium once per process, or reads them from `cacheDir` when a
 * run before made them there; a failed run is tried again next time.
 */
export function prepareStorageMedia({ cacheDir } = {}) {
  if (making === null) {
    making = cacheDir === undefined ? makeAllMedia() : cachedMedia(cacheDir);
    making.catch(() => {
      making = null;
    });
  }
  return making.then(() => undefined);
}

/** The bytes of a medium. */
export async function storageMedia(key) {
  if (making === null) prepareStorageMedia();
  return (await making).get(key);
}

/** The site URL of a stored key under a fake cloud's base URL. */
export function storageUrl(baseUrl, key) {
  return `${baseUrl}/s/zuvi/${key.split("/").map(encodeURIComponent).join("/")}`;
}

/** Whether the store holds a key: a fixture medium, an upload or a generated output. */
export function storageHas(state, key) {
  return Object.hasOwn(STORAGE_MEDIA, key) || state.uploads.has(key) || state.generatedKeys.has(key);
}

async function serveStorage({ params, state }) {
  const key = params.key;
  const uploaded = state.uploads.get(key);
  if (uploaded !== undefined) return { status: 200, bytes: uploaded.bytes, contentType: uploaded.contentType };
  // A generated output's key stands for one of the media above.
  const medium = state.generatedKeys.get(key) ?? key;
  if (!Object.hasOwn(STORAGE_MEDIA, medium)) return { status: 404, json: { error: "Not found" } };
  return { status: 200, bytes: await storageMedia(medium), contentType: STORAGE_MEDIA[medium].contentType };
}

export const storageRoutes = [{ method: "GET", path: "/s/zuvi/*key", auth: false, handle: serveStorage }];
