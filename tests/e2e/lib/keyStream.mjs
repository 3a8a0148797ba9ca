// A person typing without a pause: one key at a time into whatever has the
// focus, each at its own time on the test's clock, whatever the page is
// doing, with a record of what the box held once each key was in. A test
// that needs a number of keys waits until that many are in, however slowly a
// busy machine types them. A test that kills the studio mid-stream stops the
// stream first, so the key on its way then is no failure.
import assert from "node:assert/strict";
import { setTimeout as sleep } from "node:timers/promises";
import { hangBoundMs, waitFor } from "./harness.mjs";
import { isLive } from "./processes.mjs";

const WORDS = "the keeper climbs the stair at dusk and lights the lamp for the ships out at sea ";

/**
 * Starts the keys. `initial` is what the box held before them. The answer's
 * `typed` lists each key as it went: when it was sent, when it was in, and the
 * box's text then; `keysIn(count)` answers the `count`-th key once it is in;
 * `typedBy(time)` is the text once every key in by `time` was, `allTyped()`
 * the text after all of them; `stop()` ends the stream and `done` settles
 * once it has (rejecting with a key's failure that came before the stop);
 * `kill(pid)` ends the stream and the studio mid-word, with no chance to
 * write on closing, and answers when it was killed.
 */
export function startKeyStream(driver, { everyMs, initial = "" }) {
  const typed = [];
  let stopped = false;
  const start = Date.now();
  const done = (async () => {
    for (let index = 0; !stopped; index += 1) {
      await sleep(Math.max(0, start + index * everyMs - Date.now()));
      if (stopped) break;
      const key = WORDS[index % WORDS.length];
      const sent = Date.now();
      try {
        await driver.actions().sendKeys(key).perform();
      } catch (error) {
        // The key that was on its way when the studio was killed.
        if (stopped) break;
        throw error;
      }
      typed.push({ sent, in: Date.now(), text: (typed.at(-1)?.text ?? initial) + key });
    }
  })();
  // Looked at by keysIn and kill; a test that never stops the stream meets it there.
  done.catch(() => {});
  return {
    typed,
    done,
    stop() {
      stopped = true;
    },
    async keysIn(count) {
      let ended = false;
      let failure = null;
      done.then(
        () => (ended = true),
        (error) => (failure = error),
      );
      // Only there to end a hang: however slowly a busy machine types, the keys come.
      const deadline = Date.now() + hangBoundMs(60000 + 10 * count * everyMs);
      while (typed.length < count) {
        if (failure !== null) throw failure;
        if (ended) throw new Error(`the key stream stopped after ${typed.length} of ${count} keys`);
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${count} keys in: ${typed.length} came`);
        await sleep(20);
      }
      return typed[count - 1];
    },
    async kill(pid) {
      assert.ok(pid && isLive(pid), "the studio running while the keys come");
      stopped = true;
      const killed = Date.now();
      process.kill(pid, "SIGKILL");
      await waitFor(() => !isLive(pid), { message: "the studio gone after SIGKILL" });
      await done;
      return killed;
    },
    typedBy: (time) => typed.filter((key) => key.in <= time).at(-1)?.text ?? initial,
    allTyped: () => typed.at(-1)?.text ?? initial,
  };
}
