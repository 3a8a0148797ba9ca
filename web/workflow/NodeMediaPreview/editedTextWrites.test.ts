import { afterEach, describe, expect, it, vi } from "vitest";

import { SESSION_WRITE_DEBOUNCE_MS, SESSION_WRITE_MAX_WAIT_MS } from "../../session";
import { deferred } from "../../test/deferred";
import { createEditedTextWrites, type EditedTextWriter } from "./editedTextWrites";

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

interface Written {
  outputId: string;
  text: string;
  workflowPath: string | null;
  at: number;
}

/** A writer that notes each write and ends it when the test says; `auto` ends each at once. */
function recordingWriter({ auto = true } = {}) {
  const written: Written[] = [];
  const open: { text: string; end: ReturnType<typeof deferred<void>> }[] = [];
  let running = 0;
  let mostAtOnce = 0;
  const write: EditedTextWriter = async (outputId, text, workflowPath) => {
    written.push({ outputId, text, workflowPath, at: Date.now() });
    running += 1;
    mostAtOnce = Math.max(mostAtOnce, running);
    try {
      if (!auto) {
        const end = deferred<void>();
        open.push({ text, end });
        await end.promise;
      }
    } finally {
      running -= 1;
    }
  };
  return {
    write,
    written,
    texts: () => written.map((each) => each.text),
    mostAtOnce: () => mostAtOnce,
    /** Ends the oldest write still running. */
    endNext: async () => {
      open.shift()?.end.resolve();
      await vi.advanceTimersByTimeAsync(0);
    },
    /** Ends the running write of this text. */
    end: async (text: string) => {
      const index = open.findIndex((each) => each.text === text);
      expect(index).toBeGreaterThanOrEqual(0);
      open.splice(index, 1)[0]?.end.resolve();
      await vi.advanceTimersByTimeAsync(0);
    },
  };
}

describe("the writes of edited text outputs", () => {
  it("follows a stream of keys within the session's bound, and writes the last text once the keys pause", async () => {
    vi.useFakeTimers();
    const writer = recordingWriter();
    const writes = createEditedTextWrites(writer.write);
    const start = Date.now();
    let text = "";
    // A key every 125 ms for 5 s: never the pause, so only the bound writes.
    for (let time = 0; time < 5000; time += 125) {
      text += "a";
      writes.edit("out-1", text, "/w/Flow/Flow.zvw");
      await vi.advanceTimersByTimeAsync(125);
    }
    const whileTyping = writer.written.map((each) => each.at - start);
    expect(whileTyping).toEqual([SESSION_WRITE_MAX_WAIT_MS, 2 * SESSION_WRITE_MAX_WAIT_MS]);
    // Each wrote what the box held then, in the edit's workflow.
    expect(writer.texts()).toEqual(["a".repeat(16), "a".repeat(32)]);
    expect(writer.written.every((each) => each.workflowPath === "/w/Flow/Flow.zvw")).toBe(true);

    await vi.advanceTimersByTimeAsync(SESSION_WRITE_DEBOUNCE_MS - 126);
    expect(writer.written).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(writer.texts().at(-1)).toBe(text);
    expect(writer.written.at(-1)?.at).toBe(start + 5000 - 125 + SESSION_WRITE_DEBOUNCE_MS);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(writer.written).toHaveLength(3);
    expect(writes.isPending("out-1")).toBe(false);
  });

  it("runs one write of an output at a time, each with the newest text, so no older text lands after a newer one", async () => {
    vi.useFakeTimers();
    const writer = recordingWriter({ auto: false });
    const writes = createEditedTextWrites(writer.write);
    writes.edit("out-1", "one", null);
    const first = writes.flush("out-1");
    await vi.advanceTimersByTimeAsync(0);
    // Two more texts and flushes while the first write runs: the next write takes the newest.
    writes.edit("out-1", "two", null);
    const second = writes.flush("out-1");
    writes.edit("out-1", "three", null);
    const third = writes.flush("out-1");
    await vi.advanceTimersByTimeAsync(0);
    expect(writer.texts()).toEqual(["one"]);

    let settled = 0;
    for (const flush of [first, second, third]) void flush.then(() => (settled += 1));
    await writer.endNext();
    expect(writer.texts()).toEqual(["one", "three"]);
    // The first flush asked for "one", which is on disk; the others wait for a text at least as new as theirs.
    expect(settled).toBe(1);
    await writer.endNext();
    expect(settled).toBe(3);
    expect(writer.mostAtOnce()).toBe(1);
    // Nothing left due: no write of an older text comes later.
    await vi.advanceTimersByTimeAsync(10_000);
    expect(writer.texts()).toEqual(["one", "three"]);
  });

  it("goes on after a write that failed, with the newest text", async () => {
    vi.useFakeTimers();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const texts: string[] = [];
    const writes = createEditedTextWrites(async (_, text) => {
      texts.push(text);
      if (text === "bad") throw new Error("No space left on device");
    });
    writes.edit("out-1", "bad", null);
    await writes.flush("out-1");
    writes.edit("out-1", "good", null);
    await writes.flush("out-1");
    expect(texts).toEqual(["bad", "good"]);
  });

  it("writes every due text at once on flushAll, and settles only when all writes, those running included, have ended", async () => {
    vi.useFakeTimers();
    const writer = recordingWriter({ auto: false });
    const writes = createEditedTextWrites(writer.write);
    writes.edit("running", "already on its way", null);
    void writes.flush("running");
    writes.edit("out-1", "first box", "/w/A/A.zvw");
    writes.edit("out-2", "second box", "/w/B/B.zvw");
    await vi.advanceTimersByTimeAsync(0);
    expect(writer.texts()).toEqual(["already on its way"]);

    let all = false;
    void writes.flushAll().then(() => (all = true));
    await vi.advanceTimersByTimeAsync(0);
    // No wait for the pause: both due texts are on their way now.
    expect(writer.written.map((each) => [each.outputId, each.text, each.workflowPath])).toEqual([
      ["running", "already on its way", null],
      ["out-1", "first box", "/w/A/A.zvw"],
      ["out-2", "second box", "/w/B/B.zvw"],
    ]);
    // The due texts end first; the write that was already running holds the flush back.
    await writer.end("first box");
    await writer.end("second box");
    expect(all).toBe(false);
    await writer.end("already on its way");
    expect(all).toBe(true);
    // And the pause that would have come writes nothing again.
    await vi.advanceTimersByTimeAsync(10_000);
    expect(writer.written).toHaveLength(3);
  });

  it("settles a flush with nothing due at once, writing nothing", async () => {
    const writer = recordingWriter();
    const writes = createEditedTextWrites(writer.write);
    await writes.flush("never-edited");
    await writes.flushAll();
    writes.edit("out-1", "once", null);
    await writes.flush("out-1");
    await writes.flush("out-1");
    expect(writer.texts()).toEqual(["once"]);
  });
});
