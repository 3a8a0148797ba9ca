// A reporter for node's test runner that writes each test's and suite's
// outcome as it is reported, one JSON object a line, in the report's order
// (for tests run one after another, the order they ran in), to the file
// ZUVI_E2E_OUTCOMES names:
//   {"name": full name, "suite": true|false, "file": true for the file's
//    own entry (its process ended badly with no test failed),
//    "outcome": "pass"|"skip"|"todo"|"fail", "failureType": node's word for
//    how it failed, "hook": the hook that failed ("before", "after",
//    "beforeEach", "afterEach"), "error": what it threw}
// The full name joins the names of its suites and its own with " > ", as a
// test's own context names it: the desktop runner (tests/e2e/run.sh) matches
// it with the notes the harness wrote while that test ran
// (tests/e2e/lib/runNotes.mjs).
//
// Each line is written at once: the runner's process exits as soon as its
// report has ended (--test-force-exit), before a stream of its would have
// written what it still held.
import { appendFileSync } from "node:fs";

export default async function* outcomes(source) {
  const file = process.env.ZUVI_E2E_OUTCOMES;
  const names = [];
  for await (const event of source) {
    if (event.type === "test:start" || event.type === "test:dequeue") names[event.data.nesting] = event.data.name;
    if (event.type !== "test:pass" && event.type !== "test:fail") continue;
    const { data } = event;
    names[data.nesting] = data.name;
    const entry = {
      // Each run of white space as one space, as the notes write names.
      name: names.slice(0, data.nesting + 1).join(" > ").replace(/\s+/g, " "),
      suite: data.details?.type === "suite",
      file: data.name === data.file,
      outcome: data.skip ? "skip" : data.todo ? "todo" : event.type === "test:pass" ? "pass" : "fail",
    };
    const error = data.details?.error;
    if (entry.outcome === "fail" && error) {
      entry.failureType = error.failureType;
      const hook = /^failed running (before|after|beforeEach|afterEach) hook$/.exec(error.message ?? "")?.[1];
      if (error.failureType === "hookFailed" && hook) entry.hook = hook;
      entry.error = String(error.cause?.message ?? error.cause ?? error.message ?? error);
    }
    if (file) appendFileSync(file, `${JSON.stringify(entry)}\n`);
  }
}
