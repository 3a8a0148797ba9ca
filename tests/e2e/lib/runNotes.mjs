// What the harness and the tests tell the desktop runner (tests/e2e/run.sh)
// about a file's run, beside its report: faults of the web engine that may
// earn the file a second run, what the runner must know to refuse one, and
// whose code each concerns.
//
// The runner names a fresh folder for each run of a file; each note is a line
// "<ms since the epoch> <launch> <where> <text>" in the file of its kind:
// - <launch> is the tag of the studio's launch it concerns ("-" for none);
// - <where> names the test run or hook run whose code wrote the note: the
//   one in whose asynchronous context it was written, however late (a timer
//   an earlier test left running writes as that test), and whatever runs
//   beside it (the tests of a suite run side by side each write as their
//   own). A test is named by the path of its numbers in node's test runner,
//   its number among its parent's tests at each level ("2.1": the first
//   test of the file's second suite); the hooks a test's run includes
//   (`beforeEach`, `afterEach`) write as that test; a suite's `before` and
//   `after` hooks write as "<suite>:before" and "<suite>:after" (":before",
//   ":after" for the file's own). "-failed" follows it once that test or
//   hook had already failed; "-" is no test's code (the file's top level),
//   "?" one the runner cannot name. Code the harness sets going for a
//   studio writes as whoever set it going: the studio's lines saying its
//   page crashed are noted as the code that launched it; a test that then
//   meets the crash, or the engine's stall, through a command notes that
//   itself.
// Node's test runner numbers a test the same way in its report, where the
// outcomes reporter (tests/e2e/lib/outcomes.mjs) reads the same path: the
// runner matches notes and outcomes by it, and checks that both give a test
// the same name and place in its file.
//
// Beside the faults: each test run and hook run as it starts (NOTE.tests:
// "<ms> - <where> <line>:<column> <full name>", the place and name of the
// test or suite), the first command of each test run or hook run to a
// studio (NOTE.uses: "<ms> <launch> <where> used"), an exit status the
// file's own code gave its process (NOTE.exitStatus), and the process's end
// before its tests ended (NOTE.exit). Those are written at once, in the
// process that runs the tests, and last however that process ends.
//
// Marks of their own: no assertion's text, whatever it quotes, is ever read
// as one.
import { createHook, executionAsyncResource } from "node:async_hooks";
import { appendFileSync } from "node:fs";
import path from "node:path";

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
  /** The file's test runs and hook runs, as each started. */
  tests: "tests",
  /** The studios each test run or hook run sent commands to, or started. */
  uses: "uses",
  /** The file's own code gave its process an exit status (process.exitCode) that no failure of a test did. */
  exitStatus: "exit-status",
  /** The file's process ended while tests of it had not ended. */
  exit: "exit",
});

const folder = () => process.env[NOTES];

function write(kind, launch, where, text) {
  const word = String(launch).replace(/\s+/g, "_") || "-";
  appendFileSync(path.join(folder(), kind), `${Date.now()} ${word} ${where} ${String(text).replace(/\s+/g, " ")}\n`);
}

// Whose code runs now, as node:async_hooks tells it. Node's test runner runs
// each test's function, and each hook's, inside an async resource of its own
// (of type "Test": the test, suite or hook itself); everything that code sets
// going (promises, timers, streams) is made in its context. Each resource is
// given, as it is made, the owner of the context that made it, as
// AsyncLocalStorage does: {test} for a test's run (its hooks `beforeEach`
// and `afterEach` among it), {test, hook} for a `before` or `after` hook of
// that test, suite or (with the root test) the file. One hook runs for each
// test of its suite (`beforeEach`), side by side when they run so: each time
// it starts, the test it runs for is the one whose context it was given
// (matched by that test's abort signal), which its run's code inherits.
//
// Only in the process that runs a file's tests, which node's runner marks
// (NODE_TEST_CONTEXT), and for the desktop runner: node's runner itself,
// which loads this module first too, makes a test of its own for each file.
const state = (globalThis[Symbol.for("zuvi.e2e.runNotes")] ??= { owners: new WeakMap(), tests: new Set(), started: new Set(), used: new Set(), hooked: false });
const UNKNOWN = Object.freeze({ unknown: true });
const isHook = (test) => typeof test.hookType === "string";
const isRoot = (test) => test.parent === null;

/** The test (not a hook) whose abort signal `signal` is; null for none. */
function testOfSignal(signal) {
  if (signal === undefined) return null;
  for (const test of state.tests) if (!isHook(test) && test.signal === signal) return test;
  return null;
}

/** A test's numbers among its parents' tests, from the file's down ("2.1"); "" for the file's root test. */
function pathOf(test) {
  const numbers = [];
  for (let each = test; !isRoot(each); each = each.parent) numbers.unshift(each.testNumber);
  return numbers.join(".");
}

/** An owner's name in the notes, without its state; null for the root test's own code. */
function idOf(owner) {
  const base = pathOf(owner.test);
  if (owner.hook) return `${base}:${owner.hook.hookType}`;
  return base === "" ? null : base;
}

function fullNameOf(test) {
  const names = [];
  for (let each = test; !isRoot(each); each = each.parent) names.unshift(each.name);
  return names.join(" > ");
}

/** The owner of the code that runs now: undefined for none, UNKNOWN for one the runner cannot name. */
const ownerNow = () => state.owners.get(executionAsyncResource());

function whereOf(owner, { failed = true } = {}) {
  if (owner === undefined) return "-";
  if (owner === UNKNOWN || isHook(owner.test)) return "?";
  const id = idOf(owner);
  if (id === null) return "-";
  return failed && (owner.hook ?? owner.test).error != null ? `${id}-failed` : id;
}

/** Notes a run's start, once for each test run or hook run. */
function noteStart(owner) {
  const id = idOf(owner);
  if (id === null || state.started.has(id)) return;
  state.started.add(id);
  const { test } = owner;
  const place = isRoot(test) ? "-" : `${test.loc?.line ?? 0}:${test.loc?.column ?? 0}`;
  write(NOTE.tests, "-", id, `${place} ${isRoot(test) ? "-" : fullNameOf(test)}`);
}

// An exit status the file's code sets itself (`process.exitCode = 1`) ends
// the file red with every test passed, and hides behind the one node's
// runner sets at a test's failure. The runner's is taken back as soon as it
// is set, and given again as the process ends, so that a status set by the
// file shows wherever it is set: it is looked for as each test and hook
// starts, as each test ends, and at the end.
let root = null;
/** The exit status taken back, which the process ends with. */
let statusTaken = 0;
let diagnosticsSeen = 0;
const LATE = "generated asynchronous activity after the test ended";

function lookAtExitStatus(when) {
  const status = process.exitCode;
  if (status === undefined || status === null || status === 0) return;
  process.exitCode = undefined;
  statusTaken ||= status;
  // Node's own, with a line of its report that names what a test left running.
  const diagnostics = root?.diagnostics ?? [];
  const late = diagnostics.slice(diagnosticsSeen).some((line) => String(line).includes(LATE));
  diagnosticsSeen = diagnostics.length;
  if (!late) write(NOTE.exitStatus, "-", whereOf(ownerNow()), `its code set its exit status to ${status} ${when}`);
}

function watchRoot(test) {
  if (root !== null || test?.reporter === undefined) return;
  root = test;
  root.reporter.on("test:fail", (data) => {
    if (data.todo !== undefined && data.todo !== false) return;
    statusTaken ||= process.exitCode ?? 1;
    process.exitCode = undefined;
  });
  root.reporter.on("test:complete", (data) => lookAtExitStatus(`by the time "${data.name}" ended`));
}

// An error thrown in an async hook's callback would end the process: it is
// kept instead, and noted as a test run the runner cannot name, which takes
// away any second run.
const guarded = (callback) =>
  function guardedCallback(...args) {
    try {
      callback(...args);
    } catch (error) {
      if (state.broken) return;
      state.broken = error;
      try {
        write(NOTE.tests, "-", "?", `0:0 the runner's notes of whose code runs broke: ${error?.stack ?? error}`);
      } catch {
        // Nothing more to tell: the file's other notes still stand.
      }
    }
  };

if (folder() && process.env.NODE_TEST_CONTEXT !== undefined && !state.hooked) {
  state.hooked = true;
  createHook({
    init: guarded((asyncId, type, triggerAsyncId, resource) => {
      if (type === "Test") {
        // Made before its fields are: read once it runs.
        state.tests.add(resource);
        state.owners.set(resource, { test: resource });
        return;
      }
      const owner = ownerNow();
      if (owner !== undefined) state.owners.set(resource, owner);
    }),
    before: guarded(() => {
      const resource = executionAsyncResource();
      if (!state.tests.has(resource)) return;
      if (isHook(resource)) {
        const test = testOfSignal(resource.getRunArgs?.()?.ctx?.signal);
        if (test === null) {
          state.owners.set(resource, UNKNOWN);
          return;
        }
        watchRoot(test.root);
        const owner = resource.hookType === "before" || resource.hookType === "after" ? { test, hook: resource } : { test };
        state.owners.set(resource, owner);
        lookAtExitStatus(`before a hook of "${test.name}" ran`);
        noteStart(owner);
        // A test's own hooks start its run.
        if (!owner.hook) noteStart({ test });
      } else if (!isRoot(resource)) {
        watchRoot(resource.root);
        // A suite's function runs as it is declared: its run shows in its hooks' and tests'.
        if (resource.reportedType === "suite") return;
        lookAtExitStatus(`before "${resource.name}" ran`);
        noteStart(state.owners.get(resource));
      }
    }),
  }).enable();

  process.on("exit", (status) => {
    lookAtExitStatus("as the process ended");
    // Its report written, the root test has ended every test: a test that
    // has not ended means the process ended under the tests.
    if (root !== null && !root.reported) {
      const left = [...state.tests].filter((test) => !isHook(test) && !isRoot(test) && test.endTime === null && test.reportedType !== "suite");
      const names = left.map((test) => `"${fullNameOf(test)}"`).join(", ");
      write(NOTE.exit, "-", whereOf(ownerNow()), `its process ended (status ${status}) before its tests ended${names ? `: ${names} had not` : ""}`);
    }
    if (!process.exitCode && statusTaken) process.exitCode = statusTaken;
  });
}

/** Notes `text` of `kind` for the runner, about the studio of `launch`; nothing outside the runner. */
export function noteForRunner(kind, text, { launch = "-" } = {}) {
  if (!folder()) return;
  write(kind, launch, whereOf(ownerNow()), text);
}

/** Notes that the code running now uses the studio of `launch` (once for each test run or hook run). */
export function noteUse(launch) {
  if (!folder()) return;
  const where = whereOf(ownerNow(), { failed: false });
  const key = `${where} ${launch}`;
  if (state.used.has(key)) return;
  state.used.add(key);
  write(NOTE.uses, launch, where, "used");
}
