// Object storage as the service's site serves it under /s/zuvi/<key>: no
// token needed. The fixture media are made with FFmpeg on first request and
// kept for the life of the process, so every test sees the same bytes.

import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

const SOURCE = "testsrc2=size=64x48:rate=10";

/** FFmpeg arguments for one still picture of a generated source, optionally taken at a later time. */
function still(source, codec, ...seek) {
  return ["-f", "lavfi", "-i", source, ...seek, "-frames:v", "1", "-f", "image2", "-c:v", codec];
}

/** key -> how FFmpeg makes it, and the content type it is served with */
export const STORAGE_MEDIA = {
  "fixtures/cat.png": { contentType: "image/png", args: still(SOURCE, "png") },
  "fixtures/clip.mp4": {
    contentType: "video/mp4",
    args: ["-f", "lavfi", "-i", `${SOURCE}:duration=1`, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-f", "mp4"],
  },
  "fixtures/clip_first.jpg": { contentType: "image/jpeg", args: still(SOURCE, "mjpeg") },
  "fixtures/clip_last.jpg": { contentType: "image/jpeg", args: still(SOURCE, "mjpeg", "-ss", "0.9") },
  "fixtures/cat_thumb.jpg": { contentType: "image/jpeg", args: still("testsrc2=size=32x24", "mjpeg") },
  "fixtures/poster.png": { contentType: "image/png", args: still("smptebars=size=64x48", "png") },
  "fixtures/tone.wav": {
    contentType: "audio/wav",
    args: ["-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-c:a", "pcm_s16le", "-f", "wav"],
  },
};

const made = new Map();

async function makeMedia(key) {
  const folder = await mkdtemp(join(tmpdir(), "fake-cloud-media-"));
  try {
    const target = join(folder, "out");
    await run("ffmpeg", ["-hide_banner", "-loglevel", "error", "-nostdin", ...STORAGE_MEDIA[key].args, target]);
    return await readFile(target);
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

/** The bytes of a fixture medium; one FFmpeg run per key, a failed run tried again next time. */
export function storageMedia(key) {
  let pending = made.get(key);
  if (pending === undefined) {
    pending = makeMedia(key);
    made.set(key, pending);
    pending.catch(() => made.delete(key));
  }
  return pending;
}

/** The site URL of a stored key under a fake cloud's base URL. */
export function storageUrl(baseUrl, key) {
  return `${baseUrl}/s/zuvi/${key.split("/").map(encodeURIComponent).join("/")}`;
}

/** Whether the store holds a key: a fixture medium or an upload. */
export function storageHas(state, key) {
  return Object.hasOwn(STORAGE_MEDIA, key) || state.uploads.has(key);
}

async function serveStorage({ params, state }) {
  const key = params.key;
  const uploaded = state.uploads.get(key);
  if (uploaded !== undefined) return { status: 200, bytes: uploaded.bytes, contentType: uploaded.contentType };
  if (!Object.hasOwn(STORAGE_MEDIA, key)) return { status: 404, json: { error: "Not found" } };
  return { status: 200, bytes: await storageMedia(key), contentType: STORAGE_MEDIA[key].contentType };
}

export const storageRoutes = [{ method: "GET", path: "/s/zuvi/*key", auth: false, handle: serveStorage }];
