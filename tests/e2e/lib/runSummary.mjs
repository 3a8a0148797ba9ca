// The desktop runner's (tests/e2e/run.sh) reading of one run of a file: its
// counts, its skips, and the summary's lines about it, from the run's folder:
// the file's tests as its own process saw them and what the harness saw of
// the web engine (tests/e2e/lib/runNotes.mjs: "tests", "notes"), the
// runner's word that it cut the process at the file's time-out ("cut"), what
// the file left running that did not end when asked ("unended") and the
// kernel's count of out-of-memory kills before and after the run
// ("oom-kills": "<before> <after>"); and the status the process ended with,
// which says the signal that killed it.
//
// A file fails for each of its tests and suites that failed (a test marked
// todo, or one that called `t.skip()`, that then failed among them; a todo
// test that passed counts as skipped), for its own `after` hook's error, for
// a test cut short (by the file's time-out, by a signal, by its process
// ending part-way), for work a test left running that failed after it ended,
// for an exit status its code set, for a process that had not ended a while
// after its last test (named with what it left running), for what it left
// running that did not end when asked, and when it ran no test. Its line in
// the summary names its first error; the lines under it say how its process
// ended and what the harness saw of the web engine during the run.
//
// As a program: `node runSummary.mjs <run folder> <file> <status> <time-out
// ms>` writes, in the run's folder, "counts" ("<passed> <failed> <skipped>"),
// "skips" (the reason of each skipped test, a line each) and "summary" (the
// summary's lines on the file), and exits 1 when the file failed.
import { readFileSync, writeFileSync } from "node:fs";
import { constants } from "node:os";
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
function underWay(open, anyEnded) {
  const innermost = open.at(-1);
  if (innermost === undefined) return anyEnded ? "after its tests had ended (in the file's `after` hook)" : "before any test began";
  const inside = innermost.children;
  const at = `"${innermost.name}"`;
  if (!innermost.suite) return `in ${at}`;
  if (inside === 0) return `in ${at}, before its tests began (in its \`before\` hook)`;
  return `in ${at}, after its tests had ended (in its \`after\` hook)`;
}

/** A signal's name, from the status a shell gives a process it ended (128 + its number); null for an exit. */
function signalOf(status) {
  if (!(status > 128)) return null;
  return Object.entries(constants.signals).find(([, number]) => number === status - 128)?.[0] ?? `signal ${status - 128}`;
}

/** What a process still had running as it lingered: "2 Timeout, 1 TCPWRAP; processes 12 (sleep)". */
function leftRunning({ resources = [], processes = [] }) {
  const counts = new Map();
  for (const name of resources) counts.set(name, (counts.get(name) ?? 0) + 1);
  const kinds = [...counts].map(([name, count]) => `${count} ${name}`).join(", ");
  const started = processes.length > 0 ? `the processes ${processes.join(", ")}` : "";
  return [kinds, started].filter(Boolean).join("; ") || "nothing node names";
}

/**
 * Node's line about work that failed after a test ended; an error thrown
 * where no test was under way (as the file's module ran on) is named as one
 * its code threw outside its tests.
 */
function lateWork(text) {
  const outside = /^(?:Error: )?A resource generated asynchronous activity after the test ended\. This activity created the error "(.*)" which triggered an? \w+ event/s.exec(text);
  if (outside) return `its code threw outside its tests: ${outside[1].replace(/^Error: /, "")}`;
  return text.replace(/^Error: /, "");
}

/** The run of `file` in `run`: {passed, failed, skipped, skips, lines, ok}. */
export function summarize(run, file, status, timeoutMs) {
  const records = readJson(path.join(run, "tests"));
  const notes = readJson(path.join(run, "notes"));
  const cut = readLines(path.join(run, "cut")).length > 0;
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
  let lingered = null;
  let testsEnded = false;
  const late = [];
  const uncaught = [];
  for (const entry of records) {
    if (entry.unreadable !== undefined) broken ??= `a line of its record is unreadable: ${entry.unreadable}`;
    else if (entry.event === "exit") exit = entry;
    else if (entry.event === "late") late.push(entry.text);
    else if (entry.event === "uncaught") uncaught.push(entry);
    else if (entry.event === "tests-ended") testsEnded = true;
    else if (entry.event === "lingered") lingered = entry;
    else if (entry.event === "file-failure") {
      const where = entry.failureType === "hookFailed" ? "the file's `after` hook" : "the file";
      failures.push({ ...entry, name: where, text: errorText(entry) });
    } else if (entry.event === "start") {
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
      if (entry.suite) {
        // A suite fails by itself only in its hooks; its tests count for themselves.
        if (!entry.passed && entry.failureType !== "subtestsFailed") failures.push({ ...entry, text: errorText(entry) });
        continue;
      }
      if (!entry.passed) {
        // A test marked todo or skipped that failed is failed all the same.
        failedTests += 1;
        failures.push({ ...entry, text: errorText(entry) });
      } else if (entry.skip !== undefined) {
        skips.push(entry.skip || "no reason given");
      } else if (entry.todo !== undefined) {
        skips.push(`todo${entry.todo ? `: ${entry.todo}` : ""}`);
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
  const signal = signalOf(status);
  const cutShort = open.length > 0 ? ` ${underWay(open, endedAtTop > 0)}` : "";
  // Errors its code threw that no test's failure holds.
  let outside = uncaught.map(errorText).filter((text) => !failures.some((failure) => failure.text === text));
  // Whether the process ended by itself: only then has node named the work that failed late.
  let endedByItself = false;
  if (cut) {
    ofFile.push(`the file's time-out (${Math.round(timeoutMs / 1000)} s) cut it short ${underWay(open, testsEnded || endedAtTop > 0)}`);
  } else if (lingered !== null) {
    ofFile.push(`its process had not ended ${Math.round(lingered.withinMs / 1000)} s after its last test: it left running ${leftRunning(lingered)}`);
  } else if (exit === null && records.at(-1)?.event === "uncaught") {
    // An error its code threw outside its tests as the module ran ends the
    // process with no word of its end: the error is the last it recorded.
    const text = errorText(records.at(-1));
    ofFile.push(`its code threw outside its tests: ${text}${cutShort}`);
    outside = outside.filter((each) => each !== text);
  } else if (exit === null && (records.length > 0 || signal !== null)) {
    ofFile.push(`its process was killed${signal !== null ? ` by ${signal}` : ""}${cutShort}`);
  } else {
    endedByItself = exit !== null;
    if (open.length > 0) ofFile.push(`its process ended (status ${exit.status}) before its tests had: cut short${cutShort}`);
  }
  if (endedByItself) for (const text of late) ofFile.push(lateWork(text));
  else for (const text of outside) ofFile.push(`its code threw outside its tests: ${text}`);
  if (endedByItself && exit.status !== 0 && failures.length === 0 && late.length === 0 && open.length === 0) {
    const thrown = uncaught.find(({ error }) => error !== undefined);
    ofFile.push(thrown ? `its code threw outside its tests: ${errorText(thrown)}` : `its code set its exit status to ${exit.status}`);
  }
  if (unended !== undefined) ofFile.push(unended);
  const ranNone = passed + failedTests + skips.length === 0 && failures.length === 0;
  if (ranNone && ofFile.length === 0) ofFile.push("it ran no test");
  if (failures.length === 0 && ofFile.length === 0 && status !== 0) ofFile.push(`it ended with status ${status}`);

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
