// Whether a desktop test file's failed run earns a second one, and the
// summary's lines on what the web engine did during a run: the desktop
// runner's (tests/e2e/run.sh) judgement of one run's folder, from the notes
// the harness left there (tests/e2e/lib/runNotes.mjs), the report's outcomes
// (tests/e2e/lib/outcomes.mjs) and the kernel's count of out-of-memory kills
// before and after the run ("oom-kills": "<before> <after>").
//
// A failed run earns one more, once, only when the web engine's fault struck
// every test that failed: for each, a stall or a crash of its page, noted
// during that test's own run and before it failed, of a studio that test
// used, whose own process lived on. A test that failed in a hook (a suite's
// `before` or `after`) is struck by a fault noted in the stretch between
// tests where that hook ran, of a studio used there. A run in which no test
// failed, or in which the web engine's page process ended at its memory
// limit or the kernel's out-of-memory killer ended a process, earns none.
//
// As a program: `node secondRun.mjs <run folder> <file> <status> <attempt>`
// prints the summary's lines for that run and exits with AGAIN when the file
// runs once more, 0 when it does not.
import { readFileSync } from "node:fs";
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

const firstLine = (text) => String(text ?? "").split("\n")[0] || "no error given";

/**
 * The report's entries, each with `run` (the number of the test run it was,
 * for a test that ran) and, for a failure, `slot`: the `where` of the notes
 * that may have struck it, or null when it has none.
 */
function entriesOf(run) {
  const entries = readLines(path.join(run, "outcomes")).map((line) => JSON.parse(line));
  // Both lists are in the order the tests ran: a test's entry is the first
  // run of its name after the last one matched.
  const runs = notesOf(run, NOTE.tests).map(({ where, text }) => ({ number: Number(where.slice("test-".length)), name: text }));
  let last = 0;
  for (const entry of entries) {
    if (entry.suite || entry.file) continue;
    const match = runs.find(({ number, name }) => number > last && name === entry.name);
    if (match) entry.run = last = match.number;
  }
  // The runs started before entry `index`, and up to it.
  const runsBefore = (index) => Math.max(0, ...entries.slice(0, index).map((entry) => entry.run ?? 0));
  const inScope = (scope) => (entry) => scope === "" || entry.name.startsWith(`${scope} > `);
  for (const [index, entry] of entries.entries()) {
    if (entry.outcome !== "fail") continue;
    entry.slot = null;
    if (entry.hook === "before" || entry.hook === "after") {
      // A suite's hook runs around the suite's tests; a test's own `before`
      // hook, only at the top of a file, around the file's.
      const scope = entry.suite ? entry.name : entry.name.split(" > ").slice(0, -1).join(" > ");
      const within = entries.slice(0, entry.suite ? index : undefined).map((each, at) => (inScope(scope)(each) ? at : -1)).filter((at) => at >= 0);
      const at = entry.hook === "before" ? (within[0] ?? index) : (within.at(-1) ?? index - 1) + 1;
      entry.slot = `between-${runsBefore(at)}`;
    } else if (entry.run !== undefined) {
      entry.slot = `test-${entry.run}`;
    }
  }
  return entries;
}

/**
 * Judges a run: {again, lines}. `status` is its exit status, `attempt` 1 for
 * its first run.
 */
export function judge(run, file, status, attempt) {
  const entries = entriesOf(run);
  const failed = entries.filter((entry) => entry.outcome === "fail" && !entry.file && !["cancelledByParent", "subtestsFailed"].includes(entry.failureType));
  const ended = new Set(notesOf(run, NOTE.studioEnded).map(({ launch }) => launch));
  const uses = new Set(notesOf(run, NOTE.uses).map(({ launch, where }) => `${where} ${launch}`));
  const faults = Object.fromEntries(FAULTS.map(({ kind }) => [kind, notesOf(run, kind)]));
  const memoryLimits = notesOf(run, NOTE.memoryLimit);
  const [oomBefore, oomAfter] = readLines(path.join(run, "oom-kills"))[0]?.split(" ").map(Number) ?? [];
  const oomRose = oomAfter > oomBefore;

  /** The fault that struck `entry` ({fault, note}), or why none did ({why}). */
  const struck = (entry) => {
    let ofEnded = false;
    for (const fault of FAULTS) {
      for (const note of faults[fault.kind]) {
        if (entry.slot === null || note.where !== entry.slot || !uses.has(`${note.where} ${note.launch}`)) continue;
        if (ended.has(note.launch)) ofEnded = true;
        else return { fault, note };
      }
    }
    return { why: ofEnded ? "the studio's own process ended" : `"${entry.name}" failed without meeting it: ${firstLine(entry.error)}` };
  };
  const judged = failed.map((entry) => ({ entry, ...struck(entry) }));
  const unstruck = judged.find(({ fault }) => fault === undefined);

  const lines = [];
  const passed = status === 0;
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
    else if (failed.length === 0) why = `no test failed (the file ended with status ${status})`;
    else if (unstruck) why = unstruck.why;
    else if (attempt > 1) why = "it had run once more already";
    if (why === null) {
      again = true;
      const [{ entry, fault }] = judged;
      lines.push(`# ran again after ${fault.name}: ${file}: first run failed in "${entry.name}": ${firstLine(entry.error)}`);
    } else {
      for (const fault of FAULTS) if (faults[fault.kind].length > 0) lines.push(`# not run again after ${fault.name}: ${file}: ${why}`);
    }
  }
  for (const { text } of notesOf(run, NOTE.blobReplay)) lines.push(`# played again after the web engine lost a Blob's bytes: ${file}: ${text}`);
  for (const { text } of notesOf(run, NOTE.seekAgain)) lines.push(`# sought again after the web engine's seek never ended: ${file}: ${text}`);
  return { again, lines };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const [run, file, status, attempt] = process.argv.slice(2);
  if (attempt === undefined) {
    console.error("usage: secondRun.mjs <run folder> <file> <status> <attempt>");
    process.exit(2);
  }
  const { again, lines } = judge(run, file, Number(status), Number(attempt));
  for (const line of lines) console.log(line);
  process.exit(again ? AGAIN : 0);
}
