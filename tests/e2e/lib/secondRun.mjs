// Whether a desktop test file's failed run earns a second one, whether its
// tests all reported, and the summary's lines on what the web engine did
// during a run: the desktop runner's (tests/e2e/run.sh) judgement of one
// run's folder, from the notes the harness left there
// (tests/e2e/lib/runNotes.mjs), the report's outcomes
// (tests/e2e/lib/outcomes.mjs) and the kernel's count of out-of-memory kills
// before and after the run ("oom-kills": "<before> <after>").
//
// A failed run earns one more, once, only when the web engine's fault struck
// every failure of it: for each, a stall or a crash of its page, noted by
// the code of that failure's own run (a test's, with the `beforeEach` and
// `afterEach` hooks it ran; a suite's `before` or `after` hook's) before
// it failed, of a studio that run used, whose own process lived on. Tests
// and notes are matched by node's test runner's own numbering of the tests,
// never by name or time. A failure is each failed entry of the report (the
// file's own among them: its time-out stands for the tests it cut short),
// each test that started and reported no outcome, or was cancelled once it
// had started, each line of the report about work a test left running that
// failed after the test ended, and an exit status the file's code set. A
// run in which nothing failed, or in which the web engine's page process
// ended at its memory limit or the kernel's out-of-memory killer ended a
// process, earns none; nor does one with a note the runner cannot match to
// a test, which it says.
//
// A file whose tests did not all report (its process ended before they
// had, or reported none), or whose own code set its exit status, fails
// whatever that status said, and its report does not say why: the runner
// does.
//
// As a program: `node secondRun.mjs <run folder> <file> <status> <attempt>`
// prints the summary's lines for that run, writes such a failure of the file
// to "<run folder>/failure", and exits with AGAIN when the file runs once
// more, 0 when it does not.
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { NOTE } from "./runNotes.mjs";

/** The exit status that asks the runner for a second run. */
export const AGAIN = 75;

/** The faults a second run may be given for, and how the summary names them. */
const FAULTS = [
  { kind: NOTE.engineStall, name: "the web engine stalled", passed: "the web engine stalled during" },
  { kind: NOTE.pageCrash, name: "the web engine's page crashed", passed: "the web engine's page crashed during" },
];

function readLines(file) {
  try {
    return readFileSync(file, "utf8").split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

/** The notes of `kind` in `run`: {launch, where, text}. */
function notesOf(run, kind) {
  return readLines(path.join(run, kind)).map((line) => {
    const [, launch, where, ...text] = line.split(" ");
    return { launch, where, text: text.join(" ") };
  });
}

/** An error's first line of text; its name and code where it has none. */
export function errorText({ error, errorName, errorCode }) {
  const line = String(error ?? "")
    .split("\n")
    .find((each) => each.trim() !== "");
  if (line !== undefined) return line.trim();
  const named = [errorName, errorCode].filter(Boolean).join(" ");
  return named ? `${named} (no message)` : "no error given";
}

const parentOf = (id) => id.split(".").slice(0, -1).join(".");
const isTestId = (id) => /^\d+(\.\d+)*$/.test(id);

/**
 * Every failure of a run, each {name, text, runs: the ids of the runs whose
 * faults may have struck it, cannotTell: why none can tell, or undefined},
 * and the file's own failure its report does not name (null for none).
 */
function failuresOf(run, status, file) {
  const outcomes = readLines(path.join(run, "outcomes")).map((line) => JSON.parse(line));
  const entries = outcomes.filter((each) => each.outcome !== undefined);
  const lateWork = outcomes.filter((each) => each.diagnostic !== undefined).map(({ diagnostic }) => diagnostic);

  // What the process running the tests saw start: test runs by id, hook runs ("<id>:before").
  const starts = new Map();
  let brokenNotes = null;
  for (const { where, text } of notesOf(run, NOTE.tests)) {
    if (where === "?") brokenNotes ??= text.replace(/^\S+ /, "");
    else starts.set(where, { place: text.split(" ")[0], name: text.split(" ").slice(1).join(" ") });
  }
  const byId = new Map();
  let unclear = null;
  for (const entry of entries) {
    if (entry.file || entry.id === null) continue;
    byId.set(entry.id, entry);
    const start = starts.get(entry.id);
    if (start && isTestId(entry.id) && (start.place !== `${entry.line}:${entry.column}` || start.name !== entry.name)) {
      unclear ??= `its report and its notes name test ${entry.id} differently ("${entry.name}" at ${entry.line}:${entry.column}, "${start.name}" at ${start.place})`;
    }
  }

  // Each test that started: with a run of its own, a hook run, or a test under it.
  const startedIds = new Set();
  for (const id of starts.keys()) {
    for (let each = id.split(":")[0]; each !== ""; each = parentOf(each)) startedIds.add(each);
  }
  const nameOf = (id) => starts.get(id)?.name ?? starts.get(`${id}:before`)?.name ?? starts.get(`${id}:after`)?.name ?? `test ${id}`;
  const silent = [...startedIds].filter((id) => !byId.has(id));
  // A suite that never ended for a test of it that never did is that test's failure.
  const cutShort = silent.filter((id) => !silent.some((other) => other.startsWith(`${id}.`)));

  const exitStatuses = notesOf(run, NOTE.exitStatus);
  const exits = notesOf(run, NOTE.exit);
  const failures = [];
  const failure = (name, text, runs, extra = {}) => failures.push({ name, text, runs, ...extra });
  const reported = entries.filter((entry) => !entry.file);
  for (const entry of entries.filter(({ outcome }) => outcome === "fail")) {
    if (entry.file) {
      // The file's time-out ended the tests it cut short, and its process's
      // status came from work left running, from the file's code or from its
      // end under the tests: those are the failures.
      if (entry.failureType === "testTimeoutFailure" && cutShort.length > 0) continue;
      if (entry.exitCode != null && lateWork.length + exitStatuses.length + exits.length > 0) continue;
      const ended = entry.exitCode != null ? `its process ended with status ${entry.exitCode}` : entry.signal ? `its process ended on ${entry.signal}` : errorText(entry);
      const onlyOne = reported.every(({ outcome }) => outcome !== "fail") && lateWork.length === 0;
      failure(file, ended, [], onlyOne ? { why: `no test failed (the file ended with status ${status})` } : {});
      continue;
    }
    if (entry.failureType === "subtestsFailed") continue;
    if (entry.id === null) {
      failure(entry.name, errorText(entry), [], { cannotTell: `the runner could not tell which of the file's tests "${entry.name}" was` });
      continue;
    }
    // Cancelled before it started: the failure that stopped its parent is the one.
    if (entry.failureType === "cancelledByParent" && !startedIds.has(entry.id)) continue;
    let runs = [entry.id];
    if (entry.hook === "before") {
      // A suite's own `before` runs once its parent's has passed; a test's is its parent's.
      runs = entry.suite && starts.has(`${entry.id}:before`) ? [`${entry.id}:before`] : [`${parentOf(entry.id)}:before`];
    } else if (entry.hook === "after" && !entry.id.includes(":")) {
      runs = [`${entry.id}:after`];
    }
    failure(entry.name, errorText(entry), runs);
  }
  for (const id of cutShort) failure(nameOf(id), "it started and reported no outcome", [id, `${id}:before`, `${id}:after`]);
  for (const line of lateWork) {
    const [, name, place] = /^Error: Test "(.*)" at .*:(\d+:\d+) generated/.exec(line) ?? [];
    const thrown = /This activity created the error "(.*)" (?:and would|which triggered)/.exec(line)?.[1] ?? line;
    const runs = [...starts].filter(([id, start]) => isTestId(id) && start.place === place && (start.name === name || start.name.endsWith(` > ${name}`)));
    failure(name ?? "work a test left running", `it left work running that failed after it ended: ${thrown}`, runs.length === 1 ? [runs[0][0]] : []);
  }
  let ofFile = null;
  for (const { text } of [...exits, ...exitStatuses]) {
    ofFile ??= text;
    failure(file, text, [], { why: text });
  }
  if (ofFile === null && entries.length > 0 && reported.length === 0) {
    ofFile = "its process reported no test";
    if (status === 0) failure(file, ofFile, [], { why: ofFile });
  }

  // Whose code a note came from is what the judgement rests on: where the
  // runner cannot tell, no failure is taken as struck.
  const cannotTell = brokenNotes ?? unclear;
  if (cannotTell !== null) for (const each of failures) each.cannotTell ??= cannotTell;
  return { failures, ofFile };
}

/**
 * Judges a run: {again, lines, ofFile}. `status` is its exit status,
 * `attempt` 1 for its first run.
 */
export function judge(run, file, status, attempt) {
  const { failures, ofFile } = failuresOf(run, status, file);
  const ended = new Set(notesOf(run, NOTE.studioEnded).map(({ launch }) => launch));
  const uses = new Set(notesOf(run, NOTE.uses).map(({ launch, where }) => `${where} ${launch}`));
  const faults = Object.fromEntries(FAULTS.map(({ kind }) => [kind, notesOf(run, kind)]));
  const unnamed = FAULTS.flatMap(({ kind }) => faults[kind]).filter(({ where }) => where === "?");
  const memoryLimits = notesOf(run, NOTE.memoryLimit);
  const [oomBefore, oomAfter] = readLines(path.join(run, "oom-kills"))[0]?.split(" ").map(Number) ?? [];
  const oomRose = oomAfter > oomBefore;

  /** The fault that struck `failure` ({fault, note}), or why none did ({why}). */
  const struck = (failure) => {
    if (failure.cannotTell) return { why: failure.cannotTell };
    let ofEnded = false;
    for (const fault of FAULTS) {
      for (const note of faults[fault.kind]) {
        if (!failure.runs.includes(note.where) || !uses.has(`${note.where} ${note.launch}`)) continue;
        if (ended.has(note.launch)) ofEnded = true;
        else return { fault, note };
      }
    }
    if (ofEnded) return { why: "the studio's own process ended" };
    if (unnamed.length > 0) return { why: `the runner could not tell whose code noted the web engine's fault: ${unnamed[0].text}` };
    return { why: failure.why ?? `"${failure.name}" failed without meeting it: ${failure.text}` };
  };
  const judged = failures.map((failure) => ({ failure, ...struck(failure) }));
  const unstruck = judged.find(({ fault }) => fault === undefined);

  const lines = [];
  const passed = status === 0 && ofFile === null;
  if (memoryLimits.length > 0) {
    lines.push(`# the web engine's page process reached its memory limit during ${file}${passed ? ", which passed" : ": no second run for it"}`);
  }
  if (oomRose) {
    lines.push(`# the kernel's out-of-memory killer ended a process during ${file} (oom_kill ${oomBefore} -> ${oomAfter})${passed ? ", which passed" : ": no second run for it"}`);
  }
  let again = false;
  if (passed) {
    for (const fault of FAULTS) if (faults[fault.kind].length > 0) lines.push(`# ${fault.passed} ${file}, which passed`);
  } else {
    let why = null;
    if (memoryLimits.length > 0) why = "the web engine's page process reached its memory limit";
    else if (oomRose) why = "the kernel's out-of-memory killer ended a process";
    else if (failures.length === 0) why = `no test failed (the file ended with status ${status})`;
    else if (unstruck) why = unstruck.why;
    else if (attempt > 1) why = "it had run once more already";
    if (why === null) {
      again = true;
      for (const { failure, fault } of judged) {
        lines.push(`# ran again after ${fault.name}: ${file}: first run failed in "${failure.name}": ${failure.text}`);
      }
    } else {
      for (const fault of FAULTS) if (faults[fault.kind].length > 0) lines.push(`# not run again after ${fault.name}: ${file}: ${why}`);
    }
  }
  for (const { text } of notesOf(run, NOTE.blobReplay)) lines.push(`# played again after the web engine lost a Blob's bytes: ${file}: ${text}`);
  for (const { text } of notesOf(run, NOTE.seekAgain)) lines.push(`# sought again after the web engine's seek never ended: ${file}: ${text}`);
  return { again, lines, ofFile };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const [run, file, status, attempt] = process.argv.slice(2);
  if (attempt === undefined) {
    console.error("usage: secondRun.mjs <run folder> <file> <status> <attempt>");
    process.exit(2);
  }
  const { again, lines, ofFile } = judge(run, file, Number(status), Number(attempt));
  if (ofFile !== null) writeFileSync(path.join(run, "failure"), `${ofFile}\n`);
  for (const line of lines) console.log(line);
  process.exit(again ? AGAIN : 0);
}
