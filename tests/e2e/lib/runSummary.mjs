// The desktop runner's (tests/e2e/run.sh) reading of one run of a file: its
// counts, its skips, and the summary's lines about it, from the run's folder:
// the file's tests as its own process saw them and what the harness saw of
// the web engine (tests/e2e/lib/runNotes.mjs: "tests", "notes"), how node's
// runner saw that process end (tests/e2e/lib/outcomes.mjs: "outcomes"), what
// the file left running that did not end when asked ("unended") and the
// kernel's count of out-of-memory kills before and after the run
// ("oom-kills": "<before> <after>").
//
// A file fails for each of its tests and suites that failed (a test that
// called `t.skip()` and then failed among them), for a test cut short (by
// the file's time-out, by a signal, by its process ending part-way), for
// work a test left running that failed after it ended, for an exit status
// its code set, for what it left running, and when it ran no test. Its line
// in the summary names its first error; the lines under it say how its
// process ended and what the harness saw of the web engine during the run.
//
// As a program: `node runSummary.mjs <run folder> <file> <status> <time-out
// ms>` writes, in the run's folder, "counts" ("<passed> <failed> <skipped>"),
// "skips" (the reason of each skipped test, a line each) and "summary" (the
// summary's lines on the file), and exits 1 when the file failed.
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { NOTE } from "./runNotes.mjs";

function readLines(file) {
  try {
    return readFileSync(file, "utf8").split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

const readJson = (file) =>
  readLines(file).map((line) => {
    try {
      return JSON.parse(line);
    } catch {
      return { unreadable: line };
    }
  });

/** An error's first line of text; its name and code where it has none. */
export function errorText({ error, errorName, errorCode }) {
  const line = String(error ?? "")
    .split("\n")
    .find((each) => each.trim() !== "");
  if (line !== undefined) return line.trim();
  const named = [errorName, errorCode].filter(Boolean).join(" ");
  return named ? `${named} (no message)` : "no error given";
}

/** How the summary names what the harness saw of the web engine. */
const ENGINE = {
  [NOTE.engineStall]: "the web engine stalled",
  [NOTE.pageCrash]: "the web engine's page crashed",
  [NOTE.memoryLimit]: "the web engine's page process reached its memory limit",
};
const AGAIN = {
  [NOTE.blobReplay]: "played again after the web engine lost a Blob's bytes",
  [NOTE.seekAgain]: "sought again after the web engine's seek never ended",
};

/** Where a test under way was cut short: in it, before its tests began or after they ended (in a hook). */
function underWay(open, ended) {
  const innermost = open.at(-1);
  if (innermost === undefined) return ended > 0 ? "after its tests had ended (in the file's `after` hook)" : "before any test began";
  const inside = innermost.children;
  const at = `"${innermost.name}"`;
  if (!innermost.suite) return `in ${at}`;
  if (inside === 0) return `in ${at}, before its tests began (in its \`before\` hook)`;
  return `in ${at}, after its tests had ended (in its \`after\` hook)`;
}

/** The run of `file` in `run`: {passed, failed, skipped, skips, lines, ok}. */
export function summarize(run, file, status, timeoutMs) {
  const records = readJson(path.join(run, "tests"));
  const notes = readJson(path.join(run, "notes"));
  const processEnd = readJson(path.join(run, "outcomes")).find((entry) => entry.outcome === "fail");
  const unended = readLines(path.join(run, "unended"))[0];
  const [oomBefore, oomAfter] = readLines(path.join(run, "oom-kills"))[0]?.split(" ").map(Number) ?? [];

  // Each test and suite, as its own process saw it start and end.
  const open = [];
  const failures = [];
  const skips = [];
  let passed = 0;
  let failedTests = 0;
  let endedAtTop = 0;
  let broken = null;
  let exit = null;
  const late = [];
  const uncaught = [];
  for (const entry of records) {
    if (entry.unreadable !== undefined) broken ??= `a line of its record is unreadable: ${entry.unreadable}`;
    else if (entry.event === "exit") exit = entry;
    else if (entry.event === "late") late.push(entry.text);
    else if (entry.event === "uncaught") uncaught.push(entry);
    else if (entry.event === "start") {
      const parent = open.at(-1);
      if (parent !== undefined && entry.nesting > parent.nesting) parent.children += 1;
      open.push({ ...entry, children: 0, suite: false });
    } else if (entry.event === "end") {
      const index = open.findLastIndex((each) => each.nesting === entry.nesting && each.line === entry.line && each.column === entry.column);
      // Node ends a test it cancelled once more as its file ends.
      const started = index >= 0;
      if (started) open.splice(index, 1);
      else if (failures.some((each) => each.name === entry.name && each.line === entry.line && each.column === entry.column)) continue;
      if (entry.nesting === 0) endedAtTop += 1;
      if (entry.todo) continue;
      if (entry.suite) {
        // A suite fails by itself only in its hooks; its tests count for themselves.
        if (!entry.passed && entry.failureType !== "subtestsFailed") failures.push({ ...entry, text: errorText(entry) });
        continue;
      }
      if (!entry.passed) {
        failedTests += 1;
        failures.push({ ...entry, text: errorText(entry) });
      } else if (entry.skip !== undefined) {
        skips.push(entry.skip || "no reason given");
      } else {
        passed += 1;
      }
    }
  }
  // A suite's entry at its start is its only sign of being one while it is under way.
  for (const each of open) each.suite = each.children > 0 || records.some((entry) => entry.event === "end" && entry.suite && entry.line === each.line && entry.column === each.column);

  // The file's own failures: how its process ended, what it left.
  const ofFile = [];
  if (broken !== null) ofFile.push(broken);
  const cutShort = open.length > 0 ? ` ${underWay(open, endedAtTop)}` : "";
  if (processEnd?.failureType === "testTimeoutFailure") {
    ofFile.push(`the file's time-out (${Math.round(timeoutMs / 1000)} s) cut it short${open.length > 0 ? cutShort : ` ${underWay([], endedAtTop)}`}`);
  } else if (exit === null && records.at(-1)?.event === "uncaught") {
    // An error its code threw outside its tests as the module ran ends the
    // process with no word of its end: the error is the last it recorded.
    ofFile.push(`its code threw outside its tests: ${errorText(records.at(-1))}${cutShort}`);
  } else if (exit === null && records.length > 0) {
    // Node's runner names the signal only when no test had failed; a process
    // that ends with no word of its end was killed all the same.
    ofFile.push(`its process was killed${processEnd?.signal ? ` by ${processEnd.signal}` : ""}${cutShort}`);
  } else if (open.length > 0) {
    ofFile.push(`its process ended (status ${exit.status}) before its tests had: cut short${cutShort}`);
  }
  for (const text of late) ofFile.push(text.replace(/^Error: /, ""));
  if (exit !== null && exit.status !== 0 && failures.length === 0 && late.length === 0 && open.length === 0) {
    const thrown = uncaught.find(({ error }) => error !== undefined);
    ofFile.push(thrown ? `its code threw outside its tests: ${errorText(thrown)}` : `its code set its exit status to ${exit.status}`);
  }
  if (unended !== undefined) ofFile.push(unended);
  const ranNone = passed + failedTests + skips.length === 0 && failures.length === 0;
  if (ranNone && ofFile.length === 0) ofFile.push("it ran no test");
  if (failures.length === 0 && ofFile.length === 0 && status !== 0) {
    ofFile.push(`it ended with status ${status}${processEnd ? `: ${errorText(processEnd)}` : ""}`);
  }

  const ok = failures.length === 0 && ofFile.length === 0;
  // The first error: a test's or a suite's own, before one that only follows
  // from another (a test cancelled as its suite failed or its file ended).
  const first = failures.find((each) => each.failureType !== "cancelledByParent") ?? failures[0];
  const engine = notes.filter(({ kind }) => ENGINE[kind] !== undefined);
  const oomRose = oomAfter > oomBefore;

  const lines = [];
  if (!ok) {
    lines.push(`# failed: ${file}: ${first ? `${first.text} (in "${first.name}")` : ofFile[0]}`);
    for (const text of first ? ofFile : ofFile.slice(1)) lines.push(`#   ${text}`);
    const more = failures.length - 1;
    if (more > 0) lines.push(`#   and ${more} more ${more === 1 ? "failure" : "failures"} (its report above names each)`);
  }
  const indent = ok ? "# " : "#   ";
  const during = ok ? ` during ${file}, which passed` : "";
  for (const { kind, text, detail } of engine) {
    lines.push(`${indent}${ENGINE[kind]}${during}: ${text}`);
    for (const line of String(detail ?? "").split("\n").filter(Boolean)) lines.push(`${indent}  ${line}`);
  }
  if (oomRose) lines.push(`${indent}the kernel's out-of-memory killer ended a process${during} (oom_kill ${oomBefore} -> ${oomAfter})`);
  for (const { kind, text } of notes) if (AGAIN[kind] !== undefined) lines.push(`# ${AGAIN[kind]}: ${file}: ${text}`);

  return { passed, failed: failedTests + (failedTests === 0 && !ok ? 1 : 0), skipped: skips.length, skips, lines, ok };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const [run, file, status, timeoutMs] = process.argv.slice(2);
  if (timeoutMs === undefined) {
    console.error("usage: runSummary.mjs <run folder> <file> <status> <time-out ms>");
    process.exit(2);
  }
  const { passed, failed, skipped, skips, lines, ok } = summarize(run, file, Number(status), Number(timeoutMs));
  writeFileSync(path.join(run, "counts"), `${passed} ${failed} ${skipped}\n`);
  writeFileSync(path.join(run, "skips"), skips.map((reason) => `${reason}\n`).join(""));
  writeFileSync(path.join(run, "summary"), lines.map((line) => `${line}\n`).join(""));
  process.exit(ok ? 0 : 1);
}
