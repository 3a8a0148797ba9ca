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

import { accessSync, constants, mkdirSync, readFileSync, realpathSync, renameSync, rmSync, statSync, utimesSync } from "node:fs";
import { delimiter, join } from "node:path";

import { writeFileAtomically } from "./atomicFile.mjs";
import { gzipFile } from "./gzipFile.mjs";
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
    const { size, sha256 } = await gzipFile(identity.source, temporary);
    utimesSync(temporary, PACKAGE_MTIME_SECONDS, PACKAGE_MTIME_SECONDS);
    renameSync(temporary, path);
    writeFileAtomically(noteFile, `${JSON.stringify({ ...identity, size, sha256 }, null, 2)}\n`, 0o644);
    return { path, size, sha256, source: identity.source };
  } catch (error) {
    rmSync(temporary, { force: true });
    throw error;
  }
}
