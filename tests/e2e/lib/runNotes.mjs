// What the harness and the tests tell the desktop runner (tests/e2e/run.sh)
// about a file's run, beside its report: faults of the web engine that may
// earn the file a second run, what the runner must know to refuse one, and
// which test each concerns.
//
// The runner names a fresh folder for each run of a file; each note is a line
// "<ms since the epoch> <launch> <where> <text>" in the file of its kind:
// - <launch> is the tag of the studio's launch it concerns ("-" for none);
// - <where> says what of the file was running when it was written: "test-N"
//   during the run of the file's Nth test (from its first `beforeEach` hook
//   to its last `afterEach` hook), "test-N-failed" when that test had
//   already failed, "between-N" after the Nth test's run and before the next
//   one's (a suite's `before` and `after` hooks run there; "between-0" is
//   before the first test).
// The test runs themselves are noted as they start (NOTE.tests: "<ms> -
// test-N <full name>", the name as node's test runner joins a test's suites
// and its own name, with " > "), and the first command of each `where` to a
// studio (NOTE.uses: "<ms> <launch> <where> used"). The runner matches these
// with the report's failed tests by name, never by time: a note and a
// report line of the same moment are written by different processes.
//
// Marks of their own: no assertion's text, whatever it quotes, is ever read
// as one.
import { appendFileSync } from "node:fs";
import path from "node:path";
import { beforeEach } from "node:test";

/** The environment variable that names the run's folder of notes. */
export const NOTES = "ZUVI_E2E_NOTES";

export const NOTE = Object.freeze({
  /**
   * The harness named the web engine's stalled page (every page process
   * asleep, the studio answering), or a command failed at once because its
   * session had stalled before: "… (earlier in this session)".
   */
  engineStall: "engine-stall",
  /**
   * The studio said the web engine's page process crashed under it, or a
   * command failed because the engine's driver had ended its session for
   * that crash: "… (earlier in this session)".
   */
  pageCrash: "page-crash",
  /** The studio said the web engine's page process ended at its memory limit. */
  memoryLimit: "memory-limit",
  /** The studio's own process ended before the harness ended it. */
  studioEnded: "studio-ended",
  /** A test played again after the web engine lost a Blob's bytes. */
  blobReplay: "blob-replay",
  /** A test sought again, after a load, when the web engine's seek of a paused clip never ended. */
  seekAgain: "seek-again",
  /** The file's test runs, as each started. */
  tests: "tests",
  /** The studios each `where` sent commands to, or started. */
  uses: "uses",
});

const folder = () => process.env[NOTES];

/** The number of test runs started so far in this file, and the one running. */
let runs = 0;
let current = null;

// Root hooks run for every test of the file, before and after its suites'
// own: a test's run is known here, in the process that runs it.
if (folder()) {
  beforeEach((context) => {
    runs += 1;
    const run = { number: runs, context };
    current = run;
    // Aborted once the test and every hook of it have ended, or it timed out.
    context.signal.addEventListener(
      "abort",
      () => {
        if (current === run) current = null;
      },
      { once: true },
    );
    write(NOTE.tests, "-", `test-${run.number}`, context.fullName ?? context.name);
  });
}

/** What of the file runs now, as a note's `where`; with `failed`, "-failed" for a test that has already failed. */
export function runningNow({ failed = true } = {}) {
  if (current === null) return `between-${runs}`;
  return failed && current.context.error ? `test-${current.number}-failed` : `test-${current.number}`;
}

function write(kind, launch, where, text) {
  const word = String(launch).replace(/\s+/g, "_") || "-";
  appendFileSync(path.join(folder(), kind), `${Date.now()} ${word} ${where} ${String(text).replace(/\s+/g, " ")}\n`);
}

/** Notes `text` of `kind` for the runner, about the studio of `launch`; nothing outside the runner. */
export function noteForRunner(kind, text, { launch = "-" } = {}) {
  if (!folder()) return;
  write(kind, launch, runningNow(), text);
}

const used = new Set();

/** Notes that what runs now uses the studio of `launch` (once for each test run or stretch between them). */
export function noteUse(launch) {
  if (!folder()) return;
  const where = runningNow({ failed: false });
  const key = `${where} ${launch}`;
  if (used.has(key)) return;
  used.add(key);
  write(NOTE.uses, launch, where, "used");
}
