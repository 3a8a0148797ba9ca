// The desktop tests' driver client tells apart the ways a command can have no
// answer: a page busy running a script, a studio that does not answer the
// driver itself, a page that was only late, and the web engine's page process
// asleep while the studio answers. Only the last is the engine's stall, which
// the runner names beside a file's failures; after it, the session's later
// commands fail at once, without going to the driver. A page process that has
// gone is no stall. The studio and its page processes are stopped with
// SIGSTOP here, with short bounds on each command: stalls made on purpose,
// which leave the runner no note. The tests assert what must come, and in
// what order, never how soon: the client's bounds that only end a hang grow
// with the files run side by side.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { after, before, describe, it } from "node:test";
import { ENGINE_STALL, NO_ANSWER_EXPLAINED_WITHIN_MS, hangBoundMs, launchApp, makeHome, pageProcessesOf, waitFor } from "./lib/harness.mjs";
import { withCleanup } from "./lib/cleanup.mjs";

const BOUND_MS = 8000;
// A script that keeps the page busy past the command's bound and past all
// the client may take to say why no answer came: on a loaded machine the
// studio's own answer to that question can take many seconds, and a script
// that ended first would answer the command.
const BUSY_SCRIPT_MS = BOUND_MS + NO_ANSWER_EXPLAINED_WITHIN_MS + 10000;

describe("commands that have no answer", () => {
  let home;
  let app;
  let driver;
  const stopped = new Set();
  const signal = (pids, name) => {
    for (const pid of pids) {
      process.kill(pid, name);
      if (name === "SIGSTOP") stopped.add(pid);
      else stopped.delete(pid);
    }
  };
  /** The error of a command that should have no answer, and how long it took. */
  const failure = async (command) => {
    const started = Date.now();
    const error = await command().then(
      () => null,
      (thrown) => thrown,
    );
    assert.ok(error !== null, "the command was answered");
    return { message: error.message, ms: Date.now() - started };
  };

  before(async () => {
    home = makeHome();
    app = await launchApp({ home, commandBoundMs: BOUND_MS, boundMarginMs: 4000, expectStalls: true });
    driver = app.driver;
    await driver.manage().setTimeouts({ script: 2000 });
    await waitFor(() => driver.executeScript("return !!window.__ZUVI_HOST__"), { message: "the bridge" });
  });

  after(async () => {
    signal([...stopped], "SIGCONT");
    await app?.quit();
    home?.remove();
  });

  it("names a page busy with a script, which is no stall of the engine", async () => {
    // The command itself keeps the page busy well past its bound.
    const { message } = await failure(() => driver.executeScript(`const end = Date.now() + ${BUSY_SCRIPT_MS}; while (Date.now() < end) {} return 1;`));
    assert.match(message, /had no answer within 8 s; the studio answers, its page processes \[\d+(,\d+)*\] used \[\d+/);
    assert.ok(!message.includes(ENGINE_STALL), message);
    await waitFor(() => driver.executeScript("return true"), { timeoutMs: BUSY_SCRIPT_MS + hangBoundMs(20000), message: "the page after its script" });
  });

  it("names a studio that does not answer the driver itself", async () => {
    signal([app.appPid()], "SIGSTOP");
    const { message } = await failure(() => driver.executeScript("return 1"));
    signal([app.appPid()], "SIGCONT");
    assert.match(message, /had no answer within 8 s; the studio itself did not answer either$/);
    await waitFor(() => driver.executeScript("return true"), { timeoutMs: hangBoundMs(15000), message: "the studio going on" });
  });

  it("gives a command the answer its page sends while the studio is asked why none came", async () => {
    const pages = pageProcessesOf(app.appPid());
    assert.ok(pages.length > 0, "the studio's page processes");
    // The page wakes after the command's bound, while the client looks at its
    // page processes: during the first of its two looks of 3 s, then during
    // the second, when the first already saw them asleep.
    for (const [look, wakeMs] of [["first", BOUND_MS + 1500], ["second", BOUND_MS + 3500]]) {
      signal(pages, "SIGSTOP");
      const wake = setTimeout(() => signal(pages, "SIGCONT"), wakeMs);
      const started = Date.now();
      await withCleanup(
        async () => assert.equal(await driver.executeScript("return 1"), 1, `woken during the ${look} look`),
        () => {
          clearTimeout(wake);
          signal([...stopped], "SIGCONT");
        },
      );
      const ms = Date.now() - started;
      assert.ok(ms >= wakeMs, `woken during the ${look} look: answered after ${ms} ms, before the page woke`);
    }
    assert.equal(await driver.executeScript("return 2"), 2);
  });

  it("names no stall when one of the page processes has gone", async () => {
    const pages = pageProcessesOf(app.appPid());
    assert.ok(pages.length > 0, "the studio's page processes");
    // A process that ends while the client looks at the pages, in the second
    // of its looks (the first saw every page asleep), stands in for a page
    // that crashed.
    const ending = spawn("/bin/sleep", [String((BOUND_MS + 4500) / 1000)], { stdio: "ignore" });
    app.commandClient.pagesOf = () => [...pages, ending.pid];
    signal(pages, "SIGSTOP");
    await withCleanup(
      async () => {
        const { message } = await failure(() => driver.executeScript("return 1"));
        assert.match(message, /the studio answers, its page processes \[[\d,]+\] used \[[\d,]*null\] ticks in 3 s$/);
        assert.ok(!message.includes(ENGINE_STALL), message);
      },
      () => {
        signal(pages, "SIGCONT");
        app.commandClient.pagesOf = () => pageProcessesOf(app.appPid());
      },
    );
    await waitFor(() => driver.executeScript("return true"), { timeoutMs: hangBoundMs(15000), message: "the page going on" });
  });

  it("names the engine's stall when every page process sleeps, and fails what follows at once", async () => {
    const pages = pageProcessesOf(app.appPid());
    assert.ok(pages.length > 0, "the studio's page processes");
    signal(pages, "SIGSTOP");
    const stall = await failure(() => driver.executeScript("return 1"));
    assert.ok(stall.message.includes(`; ${ENGINE_STALL} (the studio answers`), stall.message);
    // Named once the command's bound had passed, never before it.
    assert.ok(stall.ms >= BOUND_MS, `the stall was named after ${stall.ms} ms`);
    // What follows fails with it at once: it never goes to the driver.
    const sent = app.commandClient.sent;
    const next = await failure(() => driver.getTitle());
    assert.ok(next.message.endsWith("(earlier in this session)") && next.message.includes(ENGINE_STALL), next.message);
    assert.equal(app.commandClient.sent, sent, "commands sent to the driver after the stall");
    signal(pages, "SIGCONT");
  });
});
