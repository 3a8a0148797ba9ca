// What the desktop runner (tests/e2e/run.sh) learns of a run of a file
// beside its report, in the folder ZUVI_E2E_NOTES names (one for each run):
//
// - "notes": what the harness saw of the web engine during the run (its
//   stalled page, with where the page waits; its page's crash or its end at
//   the memory limit, as the studio says them) and what a test did again
//   after a fault of the engine's, which the summary names beside the file,
//   so that a person reading a red run sees the cause at once. One JSON
//   object a line: {kind, launch, text, detail}.
// - "tests": the file's tests as the process that runs them sees each start
//   and end, its late errors and its end, one JSON object a line, written at
//   once. Node's runner hears of a file's tests from that process in
//   batches, and of none once it has been killed (at the file's time-out, by
//   a signal) or has ended itself part-way: these lines still say which test
//   was under way, how each that ended did, and how the process ended.
//
// The runner loads this module first in every file's process (`--import`),
// whatever the file imports; the harness and the tests import it to write
// their notes. Outside the runner it writes nothing.
import { createHook } from "node:async_hooks";
import { appendFileSync } from "node:fs";
import path from "node:path";

/** The environment variable that names the run's folder of notes. */
export const NOTES = "ZUVI_E2E_NOTES";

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

/** What node's runner says of work a test left running that failed once the test had ended. */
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

// Only in the process that runs a file's tests, which node's runner marks
// (NODE_TEST_CONTEXT): node's runner itself loads this module first too. The
// file's tests report to its root test's stream of events, which node makes
// with the first test of the file: the first async resource of node's type
// "Test" is that root, read once it is made.
if (folder() && process.env.NODE_TEST_CONTEXT !== undefined) {
  const seen = createHook({
    init(asyncId, type, triggerAsyncId, resource) {
      if (type !== "Test") return;
      seen.disable();
      // A Node whose root test has no such stream throws here, outside any
      // test: the file fails on that error, which the record names.
      queueMicrotask(() => listen(resource.root.reporter));
    },
  }).enable();

  process.on("uncaughtExceptionMonitor", (error) => record({ event: "uncaught", ...errorFields(error) }));
  process.on("exit", (status) => record({ event: "exit", status }));
}

/** Writes each start and end of a test or suite as it comes, and each line about late work. */
function listen(reporter) {
  /** The names of the tests under way at each level, from the file's down. */
  const names = [];
  const where = (data) => ({ nesting: data.nesting, line: data.line, column: data.column });
  reporter.on("test:dequeue", (data) => {
    names.length = data.nesting;
    names[data.nesting] = String(data.name);
    record({ event: "start", name: names.join(" > "), ...where(data) });
  });
  reporter.on("test:complete", (data) => {
    const name = [...names.slice(0, data.nesting), String(data.name)].join(" > ");
    const { details = {} } = data;
    record({
      event: "end",
      name,
      ...where(data),
      suite: details.type === "suite",
      passed: details.passed === true,
      skip: data.skip === undefined || data.skip === false ? undefined : data.skip === true ? "" : String(data.skip),
      todo: data.todo !== undefined && data.todo !== false,
      ...errorFields(details.error),
    });
  });
  reporter.on("test:diagnostic", (data) => {
    if (String(data.message).includes(LATE_WORK)) record({ event: "late", text: String(data.message) });
  });
}
