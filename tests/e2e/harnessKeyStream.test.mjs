// The desktop tests' key stream (lib/keyStream.mjs) on a driver of its own
// that types as slowly as a busy machine: a test that needs a number of keys
// gets them, however long they take, and hears at once of a stream that
// failed or stopped short.
import assert from "node:assert/strict";
import { setTimeout as sleep } from "node:timers/promises";
import { describe, it } from "node:test";
import { startKeyStream } from "./lib/keyStream.mjs";

/** A driver whose every key takes `keyMs` to come in; the key numbered `failAt` (from 1) fails. */
function slowDriver(keyMs, { failAt = 0 } = {}) {
  let sent = 0;
  return {
    actions: () => ({
      sendKeys: () => ({
        perform: async () => {
          sent += 1;
          await sleep(keyMs);
          if (sent === failAt) throw new Error("the key went nowhere");
        },
      }),
    }),
  };
}

describe("a stream of keys", () => {
  it("waits for as many keys as a test needs, however slowly they come", async () => {
    // Each key takes ten times the stream's pace: the keys a fixed time would give are far fewer.
    const stream = startKeyStream(slowDriver(100), { everyMs: 10, initial: "A" });
    try {
      const fifth = await stream.keysIn(5);
      assert.equal(stream.typed.length >= 5, true);
      assert.equal(fifth, stream.typed[4]);
      assert.equal(fifth.text, "Athe k");
      assert.ok(fifth.in - stream.typed[0].sent >= 4 * 100, "the fifth key came in its own time");
    } finally {
      stream.stop();
      await stream.done;
    }
  });

  it("fails a test waiting for keys when a key failed", async () => {
    const stream = startKeyStream(slowDriver(5, { failAt: 3 }), { everyMs: 1 });
    await assert.rejects(stream.keysIn(10), /^Error: the key went nowhere$/);
    await assert.rejects(stream.done, /the key went nowhere/);
  });

  it("fails a test waiting for keys when the stream stopped short", async () => {
    const stream = startKeyStream(slowDriver(5), { everyMs: 1 });
    await stream.keysIn(2);
    stream.stop();
    await assert.rejects(stream.keysIn(1000), /^Error: the key stream stopped after \d+ of 1000 keys$/);
  });
});
