// The managed FFmpeg download as the stand-in serves it to a person: the
// machine's own ffmpeg executable in the archive form the application
// installs (a gzip stream of the executable, named FFMPEG_DOWNLOAD_NAME).
//
// Made with `gzip -n` (no name, no time in the header) and given a fixed
// modification time, so the same ffmpeg always gives the same bytes: the
// digest an application build was configured with stays right when the
// package is made again. Made once into a folder of the caller's; a note
// beside it records what it was made from, and it is made again only when
// that executable changed.

import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { accessSync, constants, createReadStream, createWriteStream, mkdirSync, readFileSync, realpathSync, renameSync, rmSync, statSync, utimesSync } from "node:fs";
import { delimiter, join } from "node:path";
import { pipeline } from "node:stream/promises";

import { writeFileAtomically } from "./atomicFile.mjs";
import { FFMPEG_DOWNLOAD_NAME } from "./routes/tools.mjs";

const NOTE_SUFFIX = ".json";
/** The package's modification time: the same on every machine and every making. */
const PACKAGE_MTIME_SECONDS = 0;

/** The real path of the first executable `ffmpeg` on PATH, or null. */
function ffmpegOnPath(path = process.env.PATH ?? "") {
  for (const dir of path.split(delimiter)) {
    if (dir === "") continue;
    const candidate = join(dir, "ffmpeg");
    try {
      accessSync(candidate, constants.X_OK);
      if (statSync(candidate).isFile()) return realpathSync(candidate);
    } catch {
      // not here
    }
  }
  return null;
}

function sourceIdentity(source) {
  const info = statSync(source);
  return { source, sourceSize: info.size, sourceMtimeMs: info.mtimeMs };
}

function readNote(noteFile) {
  try {
    return JSON.parse(readFileSync(noteFile, "utf8"));
  } catch {
    return null;
  }
}

async function sha256Of(file) {
  const hash = createHash("sha256");
  await pipeline(createReadStream(file), hash);
  return hash.digest("hex");
}

/** gzip -n of `source` into `target`, streamed. */
function gzipInto(source, target) {
  return new Promise((resolve, reject) => {
    const child = spawn("gzip", ["-n", "-c", source], { stdio: ["ignore", "pipe", "pipe"] });
    let errors = "";
    child.stderr.on("data", (chunk) => {
      errors += chunk;
    });
    const written = pipeline(child.stdout, createWriteStream(target, { mode: 0o644 }));
    child.once("error", reject);
    child.once("close", (code) => {
      written.then(
        () => (code === 0 ? resolve() : reject(new Error(`gzip ended with ${code}: ${errors.trim()}`))),
        reject,
      );
    });
  });
}

/**
 * The package in `dir`, made from `ffmpeg` (the executable on PATH by
 * default) when it is missing or was made from something else. Resolves
 * with {path, size, sha256, source}.
 */
export async function ffmpegPackage(dir, { ffmpeg = ffmpegOnPath() } = {}) {
  if (ffmpeg === null) throw new Error("no ffmpeg on PATH to make the FFmpeg download from");
  const path = join(dir, FFMPEG_DOWNLOAD_NAME);
  const noteFile = path + NOTE_SUFFIX;
  const identity = sourceIdentity(realpathSync(ffmpeg));

  const note = readNote(noteFile);
  if (
    note !== null &&
    note.source === identity.source &&
    note.sourceSize === identity.sourceSize &&
    note.sourceMtimeMs === identity.sourceMtimeMs &&
    typeof note.sha256 === "string"
  ) {
    try {
      if (statSync(path).size === note.size) return { path, size: note.size, sha256: note.sha256, source: identity.source };
    } catch {
      // gone: made again below
    }
  }

  const temporary = `${path}.tmp-${process.pid}`;
  try {
    mkdirSync(dir, { recursive: true });
    await gzipInto(identity.source, temporary);
    utimesSync(temporary, PACKAGE_MTIME_SECONDS, PACKAGE_MTIME_SECONDS);
    const size = statSync(temporary).size;
    const sha256 = await sha256Of(temporary);
    renameSync(temporary, path);
    writeFileAtomically(noteFile, `${JSON.stringify({ ...identity, size, sha256 }, null, 2)}\n`, 0o644);
    return { path, size, sha256, source: identity.source };
  } catch (error) {
    rmSync(temporary, { force: true });
    throw error;
  }
}
