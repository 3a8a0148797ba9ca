// What the harness and the tests tell the desktop runner (tests/e2e/run.sh)
// about a file's run, beside its report: faults of the web engine that the
// runner gives the file a second run for, and what it must know to refuse one.
// The runner names a fresh folder for each run of a file; each note is a line
// "<ms since the epoch> <launch> <text>" in the file of its kind, where the
// launch is the tag of the studio's launch it concerns ("-" for none): a
// studio that ended takes away the second run only its own faults earn.
// Marks of their own: no assertion's text, whatever it quotes, is ever read
// as one.
import { appendFileSync } from "node:fs";
import path from "node:path";

/** The environment variable that names the run's folder of notes. */
export const NOTES = "ZUVI_E2E_NOTES";

export const NOTE = Object.freeze({
  /** The harness named the web engine's stalled page (every page process asleep, the studio answering). */
  engineStall: "engine-stall",
  /** The studio said the web engine's page process ended under it. */
  pageCrash: "page-crash",
  /** The studio's own process ended before the harness ended it. */
  studioEnded: "studio-ended",
  /** A test played again after the web engine lost a Blob's bytes. */
  blobReplay: "blob-replay",
  /** A test sought again, after a load, when the web engine's seek of a paused clip never ended. */
  seekAgain: "seek-again",
});

/** Notes `text` of `kind` for the runner, about the studio of `launch`; nothing outside the runner. */
export function noteForRunner(kind, text, { launch = "-" } = {}) {
  const folder = process.env[NOTES];
  if (!folder) return;
  const word = String(launch).replace(/\s+/g, "_") || "-";
  appendFileSync(path.join(folder, kind), `${Date.now()} ${word} ${String(text).replace(/\s+/g, " ")}\n`);
}
