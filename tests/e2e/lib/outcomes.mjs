// A reporter for node's test runner that writes how a file's own process
// ended, as the runner saw it, to the file ZUVI_E2E_OUTCOMES names: one JSON
// object {"outcome": "pass"|"fail", "failureType": node's word for how it
// failed ("testTimeoutFailure" at the file's time-out), "error": its text,
// "exitCode", "signal"}. The desktop runner (tests/e2e/run.sh) reads the
// file's tests from the file's own process (tests/e2e/lib/runNotes.mjs),
// which cannot tell that it was killed, nor why.
//
// Written at once: the runner's process exits as soon as its report has
// ended (--test-force-exit), before a stream of its would have written what
// it still held.
import { appendFileSync } from "node:fs";

export default async function* outcomes(source) {
  const file = process.env.ZUVI_E2E_OUTCOMES;
  // The file's own test, in the runner's process: the first one node names.
  let fileName;
  for await (const { type, data } of source) {
    if (type === "test:enqueue" && fileName === undefined) fileName = data.name;
    if (type !== "test:pass" && type !== "test:fail") continue;
    if (data.nesting !== 0 || data.name !== fileName || data.line !== 1 || data.column !== 1) continue;
    const error = data.details?.error;
    const entry = { outcome: type === "test:pass" ? "pass" : "fail" };
    if (error) {
      Object.assign(entry, { failureType: error.failureType, error: String(error.message ?? error), exitCode: error.exitCode, signal: error.signal });
    }
    if (file) appendFileSync(file, `${JSON.stringify(entry)}\n`);
  }
}
