import { afterEach, describe, expect, it, vi } from "vitest";

import {
  SESSION_WRITE_DEBOUNCE_MS,
  SESSION_WRITE_RETRY_FIRST_MS,
  SESSION_WRITE_RETRY_MAX_MS,
  createSessionWriter,
} from "./sessionWriter";
import { collectSessionAssets, encodeWorkspaceSession } from "./workspaceSession";

const tabs = (title: string) => collectSessionAssets([{ id: "w", title, graph: null }], "w", []);
const titleOf = (content: string) => /"title":"([^"]*)"/.exec(content)?.[1];

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("createSessionWriter after a failed write", () => {
  it("writes a text again that was on disk before a failed write, since the failed one may have landed", async () => {
    let title = "A";
    const written: string[] = [];
    const write = vi.fn(async (content: string) => {
      if (titleOf(content) === "B") throw new Error("disk full");
      written.push(content);
    });
    const writer = createSessionWriter(() => tabs(title), write);
    await writer.flush();
    title = "B";
    await expect(writer.flush()).rejects.toThrow("disk full");
    // An undo back to A.
    title = "A";
    await writer.flush();
    expect(write.mock.calls.map(([content]) => titleOf(content))).toEqual(["A", "B", "A"]);
    expect(written).toEqual([encodeWorkspaceSession(tabs("A")), encodeWorkspaceSession(tabs("A"))]);
    writer.dispose();
  });

  /**
   * A disk that refuses every write while `full`; the first write is
   * scheduled at 0. Answers each try's time and title, what `onError` heard
   * and what was logged.
   */
  function fullDisk() {
    vi.useFakeTimers();
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const start = Date.now();
    const disk = {
      full: true,
      title: "t0",
      tries: [] as { at: number; title: string | undefined }[],
      reported: [] as unknown[],
      logged,
    };
    const write = async (content: string) => {
      disk.tries.push({ at: Date.now() - start, title: titleOf(content) });
      if (disk.full) throw new Error("No space left on device (os error 28)");
    };
    const writer = createSessionWriter(() => tabs(disk.title), write, (error) => disk.reported.push(error));
    writer.schedule();
    return { disk, writer };
  }

  it("tries again on a wait that doubles up to its bound, reporting the run of failures once", async () => {
    const { disk, writer } = fullDisk();
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    const expected: number[] = [SESSION_WRITE_DEBOUNCE_MS];
    for (let wait = SESSION_WRITE_RETRY_FIRST_MS; expected.at(-1)! + wait <= 10 * 60_000; wait = Math.min(wait * 2, SESSION_WRITE_RETRY_MAX_MS)) {
      expected.push(expected.at(-1)! + wait);
    }
    expect(disk.tries.map(({ at }) => at)).toEqual(expected);
    // 600 ms, then 2, 4, 8, 16, 32 s later, and every 60 s from then on.
    expect(expected.slice(0, 8)).toEqual([600, 2600, 6600, 14600, 30600, 62600, 122600, 182600]);
    expect(disk.reported).toEqual([new Error("No space left on device (os error 28)")]);
    // Each retry that fails is logged, with the wait before the next.
    expect(disk.logged).toHaveBeenCalledTimes(expected.length - 1);
    expect(disk.logged).toHaveBeenLastCalledWith(
      "[WorkspaceSession] Failed to save workspace again; next try in 60 s",
      new Error("No space left on device (os error 28)"),
    );
    writer.dispose();
  });

  it("holds changes made while failing for the retry, which writes the latest, and starts over after a success", async () => {
    const { disk, writer } = fullDisk();
    await vi.advanceTimersByTimeAsync(SESSION_WRITE_DEBOUNCE_MS);
    // A change every 100 ms from 700 to 3600 ms: none of them tries the disk before the retry.
    for (let change = 1; change <= 30; change += 1) {
      await vi.advanceTimersByTimeAsync(100);
      disk.title = `t${change}`;
      writer.schedule();
    }
    expect(disk.tries).toEqual([
      { at: 600, title: "t0" },
      { at: 2600, title: "t19" },
    ]);
    // The next retry, 4 s later, finds room and writes the last change.
    disk.full = false;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(disk.tries.slice(2)).toEqual([{ at: 6600, title: "t30" }]);
    expect(disk.reported).toHaveLength(1);

    // The disk fills again: the new run of failures is reported, and retried after the first wait.
    disk.full = true;
    disk.title = "later";
    writer.schedule();
    await vi.advanceTimersByTimeAsync(SESSION_WRITE_DEBOUNCE_MS + SESSION_WRITE_RETRY_FIRST_MS);
    expect(disk.tries.slice(3)).toEqual([
      { at: 13600 + SESSION_WRITE_DEBOUNCE_MS, title: "later" },
      { at: 13600 + SESSION_WRITE_DEBOUNCE_MS + SESSION_WRITE_RETRY_FIRST_MS, title: "later" },
    ]);
    expect(disk.reported).toHaveLength(2);
    writer.dispose();
  });

  it("starts no retry after dispose", async () => {
    vi.useFakeTimers();
    const write = vi.fn(() => Promise.reject(new Error("disk full")));
    const writer = createSessionWriter(() => tabs("x"), write, () => undefined);
    writer.dispose();
    await expect(writer.flush()).rejects.toThrow("disk full");
    await vi.advanceTimersByTimeAsync(5 * SESSION_WRITE_RETRY_MAX_MS);
    expect(write).toHaveBeenCalledTimes(1);
  });
});
