// The desktop tests' cleanup after their own work (lib/cleanup.mjs): a
// cleanup that fails never hides or replaces the work's own failure, and
// fails a test whose work passed.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { withCleanup } from "./lib/cleanup.mjs";

const checkFailed = () => {
  throw new assert.AssertionError({ message: "the output card did not come" });
};
const sessionStalled = async () => {
  throw new Error("WebDriver POST /session/1/actions had no answer within 120 s; the page process of the web engine stopped answering");
};

describe("a test's cleanup", () => {
  it("runs after work that passed, and the work's answer comes back", async () => {
    const done = [];
    const value = await withCleanup(
      async () => {
        done.push("work");
        return 7;
      },
      () => done.push("cleanup"),
    );
    assert.equal(value, 7);
    assert.deepEqual(done, ["work", "cleanup"]);
  });

  it("fails a test whose work passed when the cleanup fails", async () => {
    await assert.rejects(
      withCleanup(() => "done", sessionStalled),
      (error) => error.message.startsWith("WebDriver POST /session/1/actions had no answer"),
    );
  });

  // Failed work, with cleanups that pass, fail (asynchronously, at once) or throw a non-error.
  for (const [name, cleanup, said] of [
    ["passes", () => undefined, null],
    ["fails on a stalled session", sessionStalled, "(its cleanup failed too: WebDriver POST /session/1/actions had no answer within 120 s; the page process of the web engine stopped answering)"],
    ["throws at once", () => {
      throw new Error("no such window");
    }, "(its cleanup failed too: no such window)"],
    ["throws a text", () => {
      throw "gone";
    }, "(its cleanup failed too: gone)"],
  ]) {
    it(`reports the work's own failure first when the cleanup ${name}`, async () => {
      let ran = false;
      await assert.rejects(
        withCleanup(checkFailed, async () => {
          ran = true;
          await cleanup();
        }),
        (error) => {
          assert.ok(error instanceof assert.AssertionError, `the work's own error, not ${error?.name}`);
          const [first, ...rest] = error.message.split("\n");
          assert.equal(first, "the output card did not come");
          assert.deepEqual(rest, said === null ? [] : [said]);
          return true;
        },
      );
      assert.ok(ran, "the cleanup ran");
    });
  }

  it("keeps a thrown text that is no error as the failure's first line", async () => {
    await assert.rejects(
      withCleanup(() => {
        throw "the work's own text";
      }, sessionStalled),
      (error) => error.message.split("\n")[0] === "the work's own text" && error.cause === "the work's own text",
    );
  });
});
