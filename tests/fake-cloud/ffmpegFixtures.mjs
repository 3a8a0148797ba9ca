// The files a managed FFmpeg download is tried with, made at test time with
// `gzip -n` (no name, no time: the same bytes on every run):
//   script     a shell script that runs the system's ffmpeg, so that the
//              installed copy works as the managed FFmpeg;
//   large      the same script followed by 12 MiB of random bytes, which the
//              shell never reads (it has exec'd by then);
//   changed    the script's file with one byte changed (its digest differs);
//   truncated  the script's file cut before its trailer: its own digest is
//              the one to expect, and decoding fails.

import { createHash, randomBytes } from "node:crypto";
import { readFile, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";

import { gzipFile } from "./gzipFile.mjs";

export const FFMPEG_WRAPPER_SCRIPT = '#!/bin/sh\nexec /usr/bin/ffmpeg "$@"\n';
export const LARGE_FIXTURE_PADDING = 12 * 1024 * 1024;

/** Writes `raw` gzip-compressed to `path`: {path, size, sha256}. */
async function gzip(raw, path) {
  await writeFile(path + ".raw", raw);
  try {
    return { path, ...(await gzipFile(path + ".raw", path)) };
  } finally {
    await rm(path + ".raw", { force: true });
  }
}

async function save(path, bytes) {
  await writeFile(path, bytes);
  return { path, size: bytes.length, sha256: createHash("sha256").update(bytes).digest("hex") };
}

/** Writes the four files into `dir`; each is {path, size, sha256}. */
export async function makeFfmpegDownloadFixtures(dir) {
  const script = await gzip(Buffer.from(FFMPEG_WRAPPER_SCRIPT), join(dir, "ffmpeg-script.gz"));
  const padded = Buffer.concat([Buffer.from(FFMPEG_WRAPPER_SCRIPT), randomBytes(LARGE_FIXTURE_PADDING)]);
  const large = await gzip(padded, join(dir, "ffmpeg-large.gz"));
  const scriptBytes = await readFile(script.path);
  const changed = Buffer.from(scriptBytes);
  changed[Math.floor(changed.length / 2)] ^= 0x01;
  return {
    script,
    large,
    changed: await save(join(dir, "ffmpeg-changed.gz"), changed),
    truncated: await save(join(dir, "ffmpeg-truncated.gz"), scriptBytes.subarray(0, scriptBytes.length - 6)),
  };
}
