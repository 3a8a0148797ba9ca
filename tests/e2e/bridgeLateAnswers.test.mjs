// A command that answers long after its message came, while nothing else
// crossed the bridge. The web engine meanwhile lets go of the script context
// the message arrived in, once it has been idle for ten seconds, and makes a
// new one for the next message. The studio runs under valgrind's memory
// checker here: it sees a read of freed memory in the engine's own code as
// well as in ours, and the engine's allocator steps aside for it. Then
// messages with thousands of fresh property names make the engine grow its
// string table, whose every entry is read again as it grows: a string freed
// behind the table's back is read there.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { binary, launchApp, makeHome, waitFor } from "./lib/harness.mjs";

const VALGRIND = "/usr/bin/valgrind";
// Longer than the engine's idle time, with room for a slow main loop.
const HOLD_MS = 15000;
// Everything runs many times slower under the checker.
const SLOW_MS = 300000;

/** Each error valgrind reported in `log`, as the lines of its block. */
function reportedErrors(log) {
  const blocks = [];
  let block = null;
  for (const line of log.split("\n")) {
    const text = line.replace(/^==\d+== ?/, "");
    if (/^(Invalid (read|write|free)|Conditional jump|Use of uninitialised|Syscall param|Mismatched free|Source and destination overlap)/.test(text)) {
      block = [text];
      blocks.push(block);
    } else if (block && text === "") {
      block = null;
    } else if (block) {
      block.push(text);
    }
  }
  return blocks;
}

describe("a command answered after the engine's idle time", () => {
  let home;
  let app;
  let driver;
  let server;
  let logDir;
  // The held answer: not ASCII alone, and longer than a short reply.
  const answer = `held ${"港口的清晨 harbour at dawn ".repeat(800)}`;

  before(async () => {
    assert.ok(existsSync(VALGRIND), `${VALGRIND} is missing: scripts/deps.sh installs it`);
    home = makeHome();
    logDir = path.join(home.root, "memcheck");
    mkdirSync(logDir);
    const wrapper = path.join(home.root, "studio-under-memcheck");
    writeFileSync(
      wrapper,
      [
        "#!/bin/sh",
        `exec ${VALGRIND} --error-limit=no --leak-check=no --num-callers=40 --smc-check=all-non-file \\`,
        `  --log-file='${logDir}/%p.log' '${binary}' "$@"`,
        "",
      ].join("\n"),
    );
    chmodSync(wrapper, 0o755);
    // Answers each request HOLD_MS after it came: the command is running
    // at the host all that time.
    server = createServer((request, response) => {
      setTimeout(() => response.end(answer), HOLD_MS);
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    app = await launchApp({ home, executable: wrapper, commandBoundMs: SLOW_MS });
    driver = app.driver;
    await driver.manage().setTimeouts({ script: SLOW_MS });
    await waitFor(() => driver.executeScript("return !!window.__ZUVI_HOST__"), { timeoutMs: SLOW_MS, message: "the bridge" });
  });

  after(async () => {
    await app?.quit();
    server?.close();
    home?.remove();
  });

  it("answers in full and leaves the engine no freed memory to read", async () => {
    // The sign-in screen sends nothing by itself: the held command's message
    // is the last to cross until it answers.
    const held = await driver.executeAsyncScript(
      `const [url, done] = arguments;
       const started = Date.now();
       window.__ZUVI_HOST__.invoke("__test_fetch", { url })
         .then((text) => done({ text, ms: Date.now() - started }), (error) => done({ error: String(error) }));`,
      `http://127.0.0.1:${server.address().port}/`,
    );
    assert.equal(held.error, undefined, held.error);
    assert.ok(held.ms >= HOLD_MS, `the command answered after ${held.ms} ms`);
    assert.equal(held.text, answer);

    const flooded = await driver.executeAsyncScript(
      `const done = arguments[0];
       (async () => {
         const handler = window.webkit.messageHandlers.zuvi;
         const refusals = [];
         for (let round = 0; round < 4; round++) {
           const message = {};
           for (let i = 0; i < 4000; i++) message["name-" + round + "-" + i + "-" + Math.random()] = i;
           refusals.push(await handler.postMessage(message).then(() => "a value", (error) => error.message));
         }
         const echoes = [];
         for (let i = 0; i < 20; i++) echoes.push(await window.__ZUVI_HOST__.invoke("__test_echo", { i, text: "漢字 " + i }));
         return { refusals, echoed: echoes.every((echo, i) => echo.i === i && echo.text === "漢字 " + i) };
       })().then(done, (error) => done({ error: String(error) }));`,
    );
    await app.quit();
    const logs = readdirSync(logDir).map((name) => readFileSync(path.join(logDir, name), "utf8"));
    assert.ok(logs.some((log) => log.includes("Memcheck, a memory error detector")), "the checker ran the studio");
    const freed = logs.flatMap(reportedErrors).filter((block) => block.some((line) => /free'd$/.test(line)));
    assert.equal(freed.length, 0, `${freed.length} reads of freed memory, the first:\n${freed[0]?.join("\n")}`);
    // A message that is no text is refused, and the bridge still answers.
    assert.deepEqual(flooded, { refusals: Array(4).fill("eCommand  not allowed by ACL"), echoed: true });
  });
});
