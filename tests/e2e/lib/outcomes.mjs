// A reporter for node's test runner that writes each test's and suite's
// outcome as it is reported, one JSON object a line, in the report's order,
// to the file ZUVI_E2E_OUTCOMES names:
//   {"id": the test's path of numbers ("2.1"; ":after" for the file's own
//    `after` hook, which node reports apart; null when the report leaves it
//    unclear), "name": full name, "line", "column": where it is declared,
//    "suite": true|false, "file": true for the file's own entry (its process
//    ended badly with no test failed, or at the file's time-out, or with no
//    test reported), "outcome": "pass"|"skip"|"todo"|"fail",
//    "failureType": node's word for how it failed, "hook": the hook that
//    failed ("before", "after", "beforeEach", "afterEach"), "error": what it
//    threw, "errorName", "errorCode": that error's name and code, and for
//    the file's entry "exitCode", "signal": how its process ended}
// and {"diagnostic": text} for each line node adds to the file's report
// about work a test left running that failed once the test had ended.
//
// A test's path of numbers is its number among its parent's tests at each
// level from the file's down, as node's test runner numbers them: the
// process that runs the tests names the code that writes each of its notes
// the same way (tests/e2e/lib/runNotes.mjs), and the desktop runner
// (tests/e2e/run.sh) matches the two by it. The report gives each test's
// number as it ends, and its parents' only later; but it reports a file's
// tests one after another, each parent's start before its tests' and its
// end after theirs, whatever ran side by side: each test's number at each
// level is how many tests of its parent had started there.
//
// Each line is written at once: the runner's process exits as soon as its
// report has ended (--test-force-exit), before a stream of its would have
// written what it still held.
import { appendFileSync } from "node:fs";

const LATE = "generated asynchronous activity after the test ended";
const spaced = (name) => String(name).replace(/\s+/g, " ");

export default async function* outcomes(source) {
  const file = process.env.ZUVI_E2E_OUTCOMES;
  const write = (entry) => file && appendFileSync(file, `${JSON.stringify(entry)}\n`);
  // The file's own test, in the runner's process: the first node starts.
  let fileName;
  // The tests started at each level and not yet ended ({number, name}), and
  // how many tests have started at each level under the one above.
  const open = [];
  const started = [];
  for await (const { type, data } of source) {
    if (type === "test:enqueue" && fileName === undefined) fileName = data.name;
    if (type === "test:diagnostic" && String(data.message).includes(LATE)) write({ diagnostic: String(data.message) });
    if (type !== "test:start" && type !== "test:pass" && type !== "test:fail") continue;
    const { nesting } = data;
    const ofFile = nesting === 0 && data.name === fileName && data.line === 1 && data.column === 1;
    if (type === "test:start") {
      if (ofFile) continue;
      started.length = nesting + 1;
      started[nesting] = (started[nesting] ?? 0) + 1;
      open.length = nesting;
      open[nesting] = { number: started[nesting], name: data.name };
      continue;
    }
    const error = data.details?.error;
    const entry = {
      id: null,
      name: spaced([...open.slice(0, nesting).map(({ name }) => name), data.name].join(" > ")),
      line: data.line,
      column: data.column,
      suite: data.details?.type === "suite",
      file: ofFile,
      outcome: data.skip ? "skip" : data.todo ? "todo" : type === "test:pass" ? "pass" : "fail",
    };
    const own = open[nesting];
    const parents = open.slice(0, nesting);
    if (ofFile) {
      entry.name = String(data.name);
    } else if (own !== undefined && own.name === data.name && parents.length === nesting && parents.every(Boolean)) {
      entry.id = [...parents, own].map(({ number }) => number).join(".");
      open.length = nesting;
    } else if (nesting === 0 && error?.failureType === "hookFailed" && data.name === data.file) {
      // Node reports a failure of the file's own `after` hook as a test
      // named for the file, which never started.
      entry.id = ":after";
      entry.name = "the file's after hook";
      entry.hook = "after";
    }
    if (entry.outcome === "fail" && error) {
      entry.failureType = error.failureType;
      const hook = /^failed running (before|after|beforeEach|afterEach) hook$/.exec(error.message ?? "")?.[1];
      if (error.failureType === "hookFailed" && hook) entry.hook = hook;
      const cause = error.cause !== null && typeof error.cause === "object" ? error.cause : null;
      entry.error = String(cause?.message ?? error.cause ?? error.message ?? error);
      entry.errorName = cause?.name ?? error.name;
      entry.errorCode = cause?.code;
      if (ofFile) Object.assign(entry, { exitCode: error.exitCode, signal: error.signal });
    }
    write(entry);
  }
}
