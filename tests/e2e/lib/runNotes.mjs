// What the desktop runner (tests/e2e/run.sh) learns of a run of a file
// beside its report, in the folder ZUVI_E2E_NOTES names (one for each run):
//
// - "notes": what the harness saw of the web engine during the run (its
//   stalled page, with where the page waits; its page's crash or its end at
//   the memory limit, as the studio says them) and what a test did again
//   after a fault of the engine's, which the summary names beside the file,
//   so that a person reading a red run sees the cause at once. One JSON
//   object a line: {kind, launch, text, detail}.
// - "tests": the file's tests as its process runs them, one JSON object a
//   line, written at once: each test's start and end, a failure of the
//   file's own `after` hook, the errors its code threw (in a test or outside
//   one), the end of its last test, what it still had running when it had
//   not ended in time after that, and its end. The runner may kill the
//   process at any point (at the file's time-out), and a process may end
//   itself part-way: these lines still say which test was under way, how
//   each that ended did, and how far the process got.
//
// The runner runs a file's tests in the file's own process, which loads this
// module first (`--import`) and as a reporter of node's test runner: the
// reporter hears each test's start and end through node's public reporter
// interface. Node hands a reporter its events only once the event loop
// turns, so this module's own hook before each test waits a turn first: a
// test that blocks its process from its first line still finds its start
// written. (A suite's `before` hook gets no such turn.)
//
// Node keeps a process whose tests have ended running for as long as they
// left work running, and fails the file for work that failed after its test
// ended only once that is done. Once the file's tests have all ended, the
// process gets ZUVI_E2E_ENDS_WITHIN_MS to end by itself; when it has not, it
// writes what it still has running (node's names of what keeps its event
// loop alive, and the processes it started) and ends, and the file fails.
//
// Only the process the runner started records: it takes that setting out of
// its environment, and nothing it starts gets it. The harness and the tests
// import this module to write their notes. Outside the runner it writes
// nothing.
import { appendFileSync } from "node:fs";
import path from "node:path";
import { after, beforeEach } from "node:test";
import { setImmediate as nextTurn } from "node:timers/promises";
import { TAG, liveProcesses, taggedProcesses, treeOf } from "./processes.mjs";

/** The environment variable that names the run's folder of notes. */
export const NOTES = "ZUVI_E2E_NOTES";

/** The environment variable, set for the file's own process alone, of how long it may run on after its last test. */
export const ENDS_WITHIN = "ZUVI_E2E_ENDS_WITHIN_MS";

export const NOTE = Object.freeze({
  /** The harness named the web engine's stalled page (every page process asleep, the studio answering). */
  engineStall: "engine-stall",
  /** The studio said the web engine's page process crashed under it. */
  pageCrash: "page-crash",
  /** The studio said the web engine's page process ended at its memory limit. */
  memoryLimit: "memory-limit",
  /** A test played again after the web engine lost a Blob's bytes. */
  blobReplay: "blob-replay",
  /** A test sought again, after a load, when the web engine's seek of a paused clip never ended. */
  seekAgain: "seek-again",
});

const folder = () => process.env[NOTES];

/**
 * Notes `text` of `kind` for the runner, about the studio of `launch`, with
 * `detail` (lines) where there is more to show; nothing outside the runner.
 */
export function noteForRunner(kind, text, { launch = "-", detail } = {}) {
  if (!folder()) return;
  const note = { kind, launch: String(launch), text: String(text).replace(/\s+/g, " ") };
  if (detail) note.detail = String(detail);
  appendFileSync(path.join(folder(), "notes"), `${JSON.stringify(note)}\n`);
}

/** What node says of work a test left running that failed once the test had ended. */
export const LATE_WORK = "generated asynchronous activity after the test ended";

function record(entry) {
  appendFileSync(path.join(folder(), "tests"), `${JSON.stringify(entry)}\n`);
}

/** An error's fields for the runner: node's wrapping of a test's failure gives way to what the test threw. */
function errorFields(error) {
  if (error === undefined || error === null) return {};
  const thrown = error.code === "ERR_TEST_FAILURE" && error.cause !== undefined && error.cause !== null ? error.cause : error;
  const fields = { failureType: error.failureType };
  if (typeof thrown === "object") Object.assign(fields, { error: String(thrown.message ?? ""), errorName: thrown.name, errorCode: thrown.code });
  else fields.error = String(thrown);
  return fields;
}

/** What this process still runs: node's names of what keeps its event loop alive, and the processes it started. */
function stillRunning() {
  const below = new Set(treeOf(process.pid));
  const tagged = new Set(process.env[TAG] ? taggedProcesses(process.env[TAG]).map(({ pid }) => pid) : []);
  const processes = liveProcesses()
    .filter(({ pid }) => pid !== process.pid && (below.has(pid) || tagged.has(pid)))
    .map(({ pid, name }) => `${pid} (${name})`);
  return { resources: process.getActiveResourcesInfo(), processes };
}

const endsWithinMs = Number(process.env[ENDS_WITHIN]);
const recording = Boolean(folder()) && endsWithinMs > 0;
delete process.env[ENDS_WITHIN];

if (recording) {
  process.on("uncaughtExceptionMonitor", (error) => record({ event: "uncaught", ...errorFields(error) }));
  // Node's test runner takes every rejection nobody handled (it fails the
  // test under way, or the file once it ends): one more listener changes nothing.
  process.on("unhandledRejection", (reason) => record({ event: "uncaught", ...errorFields(reason) }));
  process.on("exit", (status) => record({ event: "exit", status }));
  // Registered before the file's own, these run first.
  beforeEach(() => nextTurn());
  after(() => {
    record({ event: "tests-ended" });
    setTimeout(() => {
      record({ event: "lingered", withinMs: endsWithinMs, ...stillRunning() });
      process.exit(1);
    }, endsWithinMs).unref();
  });
}

/**
 * A reporter for node's test runner: writes each start and end of a test or
 * suite as it comes, a failure of the file's own (its `after` hook's), and
 * node's lines about late work.
 */
export default async function* recordTests(source) {
  /** The names of the tests under way at each level, from the file's down. */
  const names = [];
  /** The tests whose end was written, by where they are. */
  const ended = new Set();
  const where = (data) => ({ nesting: data.nesting, line: data.line, column: data.column });
  const key = (data) => `${data.nesting}:${data.line}:${data.column}:${data.name}`;
  for await (const { type, data } of source) {
    if (!recording) continue;
    if (type === "test:dequeue") {
      names.length = data.nesting;
      names[data.nesting] = String(data.name);
      record({ event: "start", name: names.join(" > "), ...where(data) });
    } else if (type === "test:complete") {
      const { details = {} } = data;
      ended.add(key(data));
      record({
        event: "end",
        name: [...names.slice(0, data.nesting), String(data.name)].join(" > "),
        ...where(data),
        suite: details.type === "suite",
        passed: details.passed === true,
        skip: data.skip === undefined || data.skip === false ? undefined : data.skip === true ? "" : String(data.skip),
        todo: data.todo === undefined || data.todo === false ? undefined : data.todo === true ? "" : String(data.todo),
        ...errorFields(details.error),
      });
    } else if (type === "test:fail" && !ended.has(key(data))) {
      // The file's own test, which node reports only as failed: its `after` hook threw.
      record({ event: "file-failure", ...errorFields(data.details?.error) });
    } else if (type === "test:diagnostic" && String(data.message).includes(LATE_WORK)) {
      record({ event: "late", text: String(data.message) });
    }
  }
}
