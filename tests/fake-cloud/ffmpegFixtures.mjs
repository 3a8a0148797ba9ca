// The files a managed FFmpeg download is tried with, made at test time with
// `gzip -n` (no name, no time: the same bytes on every run):
//   script     a shell script that runs the system's ffmpeg, so that the
//              installed copy works as the managed FFmpeg;
//   large      the same script followed by 12 MiB of random bytes, which the
//              shell never reads (it has exec'd by then);
//   changed    the script's file with one byte changed (its digest differs);
//   truncated  the script's file cut before its trailer: its own digest is
//              the one to expect, and decoding fails.

import { execFile } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

export const FFMPEG_WRAPPER_SCRIPT = '#!/bin/sh\nexec /usr/bin/ffmpeg "$@"\n';
export const LARGE_FIXTURE_PADDING = 12 * 1024 * 1024;

async function gzip(raw, target) {
  await writeFile(target + ".raw", raw);
  try {
    const { stdout } = await run("gzip", ["-n", "-c", target + ".raw"], { encoding: "buffer", maxBuffer: 64 * 1024 * 1024 });
    return stdout;
  } finally {
    await rm(target + ".raw", { force: true });
  }
}

async function save(path, bytes) {
  await writeFile(path, bytes);
  return { path, size: bytes.length, sha256: createHash("sha256").update(bytes).digest("hex") };
}

/** Writes the four files into `dir`; each is {path, size, sha256}. */
export async function makeFfmpegDownloadFixtures(dir) {
  const script = await gzip(Buffer.from(FFMPEG_WRAPPER_SCRIPT), join(dir, "script"));
  const padded = Buffer.concat([Buffer.from(FFMPEG_WRAPPER_SCRIPT), randomBytes(LARGE_FIXTURE_PADDING)]);
  const large = await gzip(padded, join(dir, "large"));
  const changed = Buffer.from(script);
  changed[Math.floor(changed.length / 2)] ^= 0x01;
  return {
    script: await save(join(dir, "ffmpeg-script.gz"), script),
    large: await save(join(dir, "ffmpeg-large.gz"), large),
    changed: await save(join(dir, "ffmpeg-changed.gz"), changed),
    truncated: await save(join(dir, "ffmpeg-truncated.gz"), script.subarray(0, script.length - 6)),
  };
}
