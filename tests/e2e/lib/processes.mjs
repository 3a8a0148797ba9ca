// The processes a desktop test file starts, found and ended one way.
//
// Every process a file starts carries one tag in its environment: the runner
// (tests/e2e/run.sh) gives each run of a file its own, and the harness gives
// each studio it launches, and each driver start of a launch, a tag under the
// file's ("<file's tag>/launch-…/start-…/driver-…"). The web engine, the
// studio and whatever they start inherit it, whatever process group or
// parent they end up with, so a tag finds what a file, a launch or a failed
// driver start left running, and nothing of anyone else's.
//
// As a program: `node processes.mjs end <tag>` ends what carries the tag and
// prints "pid (name)" of each process it ended; when something still carries
// it at the end, it names that and fails. `node processes.mjs end-now <tag>
// [<process group>]` does the same at once (endAtOnce), for what that left.
import { readFileSync, readdirSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { pathToFileURL } from "node:url";

/** The environment variable that holds a process's tag. */
export const TAG = "ZUVI_E2E_TAG";

/**
 * The tag of this process: the runner's for the file, or, for a file run by
 * hand, one of its own, set here so that what it starts carries it too.
 */
export function ownTag() {
  process.env[TAG] ??= `zuvi-e2e-${process.pid}`;
  return process.env[TAG];
}

/** A tag for processes started apart under `parent`. */
export function tagUnder(parent, name) {
  return `${parent}/${name}`;
}

/**
 * A process's or thread's stat file ("pid (comm) state ppid pgrp ..."): its
 * name, and the fields after it from the state on; null once it has gone.
 */
export function statOf(file) {
  let stat;
  try {
    stat = readFileSync(file, "utf8");
  } catch {
    return null;
  }
  // The name may hold spaces and parentheses.
  const end = stat.lastIndexOf(")");
  return { name: stat.slice(stat.indexOf("(") + 1, end), fields: stat.slice(end + 2).split(" ") };
}

/** Every live process: pid, parent, process group, name; zombies left out (they write nothing). */
export function liveProcesses() {
  const processes = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = statOf(`/proc/${entry}/stat`);
    if (stat === null || stat.fields[0] === "Z" || stat.fields[0] === "X") continue;
    processes.push({ pid: Number(entry), ppid: Number(stat.fields[1]), pgrp: Number(stat.fields[2]), name: stat.name });
  }
  return processes;
}

/** Whether `pid` runs (a zombie has ended). */
export function isLive(pid) {
  const stat = statOf(`/proc/${pid}/stat`);
  return stat !== null && stat.fields[0] !== "Z" && stat.fields[0] !== "X";
}

/** The pids of `seeds` and of every process of `all` below one of them. */
function withDescendants(all, seeds) {
  const found = new Set(seeds);
  for (let grew = true; grew; ) {
    grew = false;
    for (const p of all) {
      if (found.has(p.ppid) && !found.has(p.pid)) {
        found.add(p.pid);
        grew = true;
      }
    }
  }
  return found;
}

/** `root` and every live process below it. */
export function treeOf(root) {
  return [...withDescendants(liveProcesses(), [root])];
}

/** The web engine's page processes below the application `appPid`. */
export function pageProcessesOf(appPid) {
  if (appPid === undefined) return [];
  const all = liveProcesses();
  const below = withDescendants(all, [appPid]);
  return all.filter((p) => below.has(p.pid) && p.name === "WebKitWebProces").map((p) => p.pid);
}

/** The tag in a process's environment; null when it has none or cannot be read (another user's, gone). */
function tagOf(pid) {
  let environment;
  try {
    environment = readFileSync(`/proc/${pid}/environ`, "utf8");
  } catch {
    return null;
  }
  const entry = environment.split("\0").find((setting) => setting.startsWith(`${TAG}=`));
  return entry === undefined ? null : entry.slice(TAG.length + 1);
}

/** The live processes, this one aside, whose tag is `tag` or lies under it, as {pid, name}. */
export function taggedProcesses(tag) {
  return liveProcesses()
    .filter(({ pid }) => pid !== process.pid)
    .filter(({ pid }) => {
      const own = tagOf(pid);
      return own !== null && (own === tag || own.startsWith(`${tag}/`));
    })
    .map(({ pid, name }) => ({ pid, name }));
}

function signalAll(pids, signal) {
  for (const pid of pids) {
    try {
      process.kill(pid, signal);
    } catch {
      // already gone
    }
  }
}

/** Waits until none of `pids` runs or `timeoutMs` have passed; answers those still running. */
async function waitUntilGone(pids, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const left = pids.filter(isLive);
    if (left.length === 0 || Date.now() > deadline) return left;
    await sleep(50);
  }
}

/**
 * Ends `processes` ({pid, name}): `first` get SIGTERM at once, all get
 * `graceMs` to exit by themselves, then the rest SIGTERM and, 5 s on,
 * SIGKILL. Answers {ended, left}, each process as "pid (name)": ended, those
 * that were still running when the grace ran out; left, those that outlived
 * SIGKILL as well.
 */
export async function endProcesses(processes, { graceMs = 0, first = [] } = {}) {
  const named = new Map(processes.map(({ pid, name }) => [pid, `${pid} (${name})`]));
  signalAll(first, "SIGTERM");
  let left = await waitUntilGone([...named.keys()], graceMs);
  const ended = left.map((pid) => named.get(pid));
  for (const signal of ["SIGTERM", "SIGKILL"]) {
    if (left.length === 0) break;
    signalAll(left, signal);
    left = await waitUntilGone(left, 5000);
  }
  return { ended, left: left.map((pid) => named.get(pid)) };
}

/** How many times endTagged looks for what carries a tag before it gives up. */
export const END_ROUNDS = 10;

/**
 * Ends every process tagged `tag` (see endProcesses), and looks again until
 * none is left: a process asked to end may start another as it goes, which
 * carries the tag too. Answers {ended, left} as endProcesses does; `left`
 * holds too what still carried the tag after END_ROUNDS looks.
 */
export async function endTagged(tag, { graceMs = 0, first = [] } = {}) {
  const ended = [];
  for (let round = 1; round <= END_ROUNDS; round += 1) {
    const found = taggedProcesses(tag);
    if (found.length === 0) return { ended, left: [] };
    // What the first look found gets its grace; what came up while it ended is ended at once.
    const result = await endProcesses(found, round === 1 ? { graceMs, first } : {});
    ended.push(...result.ended);
    if (result.left.length > 0) return { ended, left: result.left };
  }
  return { ended, left: taggedProcesses(tag).map(({ pid, name }) => `${pid} (${name})`) };
}

/**
 * Ends at once, with no time to end by itself, every process of process
 * group `group` (when given) and every process tagged `tag`: what a run left
 * that endTagged could not end, or that lost its tag. Each look stops all it
 * finds before it kills any, so that none can start another as the others
 * end (SIGKILL, unlike SIGTERM, leaves it no say), and looks again until none
 * is left, at most END_ROUNDS times. Answers {ended, left} as endTagged does.
 */
export async function endAtOnce(tag, group) {
  const named = ({ pid, name }) => `${pid} (${name})`;
  const find = () => {
    const tagged = new Set(taggedProcesses(tag).map(({ pid }) => pid));
    return liveProcesses().filter(({ pid, pgrp }) => pid !== process.pid && (pgrp === group || tagged.has(pid)));
  };
  const ended = [];
  let found = [];
  for (let round = 1; round <= END_ROUNDS; round += 1) {
    found = find();
    if (found.length === 0) return { ended, left: [] };
    const pids = found.map(({ pid }) => pid);
    signalAll(pids, "SIGSTOP");
    signalAll(pids, "SIGKILL");
    const left = await waitUntilGone(pids, 5000);
    ended.push(...found.filter(({ pid }) => !left.includes(pid)).map(named));
    if (left.length > 0) return { ended, left: found.filter(({ pid }) => left.includes(pid)).map(named) };
  }
  return { ended, left: find().map(named) };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const [command, tag, group] = process.argv.slice(2);
  if (!["end", "end-now"].includes(command) || !tag || (group !== undefined && !/^[1-9]\d*$/.test(group))) {
    console.error("usage: processes.mjs end <tag> | end-now <tag> [<process group>]");
    process.exit(2);
  }
  const { ended, left } = command === "end" ? await endTagged(tag) : await endAtOnce(tag, group === undefined ? undefined : Number(group));
  if (ended.length > 0) console.log(ended.join(" "));
  if (left.length > 0) {
    console.error(`still running: ${left.join(" ")}`);
    process.exit(1);
  }
}
