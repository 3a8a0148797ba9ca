// The harness ends what a file or a studio started by the tag it carries
// (lib/processes.mjs), and looks again until nothing carries it: a process
// may start another as it is asked to end, and what is left would go on
// writing into a home the harness then removes. When something keeps coming
// back, it gives up after a bounded number of looks and says what is left.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { promisify } from "node:util";
import { withCleanup } from "./lib/cleanup.mjs";
import { waitFor } from "./lib/harness.mjs";
import { END_ROUNDS, TAG, endTagged, ownTag, tagUnder, taggedProcesses } from "./lib/processes.mjs";

const processesCli = path.resolve(import.meta.dirname, "lib/processes.mjs");

/**
 * A node process that, asked to end, starts `next` (a program and its
 * arguments, in a session of its own so that nothing ends it with its
 * parent), waits until it has started, writes its pid to `pidFile` and
 * exits. With `next` unset it starts a copy of itself, up to `generations`
 * of them, each again.
 */
const startsOneAsItEnds = `
  const { spawn } = require("node:child_process");
  const { appendFileSync } = require("node:fs");
  const [pidFile, generations, ...next] = process.argv.slice(2);
  const generation = Number(process.env.GENERATION ?? 1);
  process.on("SIGTERM", () => {
    if (next.length === 0 && generation >= Number(generations)) process.exit(0);
    const [program, args] = next.length > 0 ? [next[0], next.slice(1)] : [process.execPath, process.argv.slice(1)];
    const child = spawn(program, args, {
      detached: true,
      stdio: ["ignore", "pipe", "ignore"],
      env: { ...process.env, GENERATION: String(generation + 1) },
    });
    appendFileSync(pidFile, child.pid + "\\n");
    // A copy of this one says when it can take the signal; anything else has started once spawned.
    if (next.length > 0) process.exit(0);
    child.stdout.once("data", () => process.exit(0));
  });
  console.log("ready");
  setInterval(() => {}, 1000);
`;

describe("ending what carries a tag", () => {
  let folder;
  let script;
  let tests = 0;
  const newTag = () => tagUnder(ownTag(), `ending-test-${(tests += 1)}`);

  /** Starts `startsOneAsItEnds` tagged `tag`; resolves its pid once it takes SIGTERM. */
  async function startTagged(tag, pidFile, generations, next = []) {
    const child = spawn(process.execPath, [script, pidFile, String(generations), ...next], {
      env: { ...process.env, [TAG]: tag },
      stdio: ["ignore", "pipe", "ignore"],
    });
    await new Promise((resolve, reject) => {
      child.stdout.once("data", resolve);
      child.once("exit", (code) => reject(new Error(`it exited with ${code} before it was ready`)));
    });
    return child.pid;
  }

  const pidsIn = (file) =>
    readFileSync(file, "utf8")
      .split("\n")
      .filter(Boolean)
      .map(Number);

  /** Ends with SIGKILL whatever still carries `tag`, which no SIGTERM brings back. */
  async function killAll(tag) {
    await waitFor(
      () => {
        for (const { pid } of taggedProcesses(tag)) process.kill(pid, "SIGKILL");
        return taggedProcesses(tag).length === 0;
      },
      { message: `nothing tagged ${tag} left` },
    );
  }

  before(() => {
    folder = mkdtempSync(path.join(tmpdir(), "zuvi-e2e-ending-"));
    script = path.join(folder, "starts-one-as-it-ends.cjs");
    writeFileSync(script, startsOneAsItEnds);
  });

  after(() => rmSync(folder, { recursive: true, force: true }));

  it("ends too what a process starts as it is asked to end, and names it", async () => {
    const tag = newTag();
    const pidFile = path.join(folder, "started-as-it-ended");
    const first = await startTagged(tag, pidFile, 1, ["/bin/sleep", "600"]);
    await withCleanup(async () => {
      const { ended, left } = await endTagged(tag);
      const [child] = pidsIn(pidFile);
      assert.deepEqual(left, []);
      assert.deepEqual(taggedProcesses(tag), [], "nothing carries the tag");
      assert.ok(ended.some((each) => each.startsWith(`${first} (`)), `the first among ${JSON.stringify(ended)}`);
      assert.ok(ended.some((each) => each.startsWith(`${child} (`)), `the child ${child} among ${JSON.stringify(ended)}`);
    }, () => killAll(tag));
  });

  it("gives up on what keeps coming back, and fails naming what is left", async () => {
    const tag = newTag();
    const pidFile = path.join(folder, "comes-back");
    // More copies than the looks: one is still there when they end.
    await startTagged(tag, pidFile, END_ROUNDS + 5);
    await withCleanup(async () => {
      const failure = await promisify(execFile)(process.execPath, [processesCli, "end", tag]).then(
        () => null,
        (error) => error,
      );
      assert.ok(failure !== null, "the command succeeded");
      assert.equal(failure.code, 1);
      const started = pidsIn(pidFile);
      assert.equal(started.length, END_ROUNDS, "a copy started for each look");
      const last = started.at(-1);
      assert.match(failure.stderr, new RegExp(`^still running: ${last} \\(node\\)\\n$`));
    }, () => killAll(tag));
  });
});
