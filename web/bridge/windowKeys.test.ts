import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installHostMock } from "../test/hostMock";
import { keysStillComing } from "./windowKeys";

const WAIT_MS = 5000;

/** A key the page gets: its keydown, and in the same task what the key does (its input event). */
function key(then: () => void = () => undefined): void {
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "a" }));
  then();
}

/** Runs every microtask waiting, none of the tasks (timers). */
async function microtasks(): Promise<void> {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
}

/** The answer of a wait once it has one; undefined while it waits. */
function watched(wait: Promise<number>) {
  let answer: number | undefined;
  void wait.then((missing) => (answer = missing));
  return () => answer;
}

describe("keysStillComing", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    { name: "no key handed", had: 0, handed: 0 },
    { name: "every key handed in", had: 2, handed: 2 },
  ])("answers at once, within the microtasks of the request, when $name", async ({ had, handed }) => {
    installHostMock();
    for (let i = 0; i < had; i += 1) key();
    const answer = watched(keysStillComing(handed, WAIT_MS));
    await microtasks();
    expect(answer()).toBe(0);
  });

  it("answers at once outside the desktop application", async () => {
    const answer = watched(keysStillComing(3, WAIT_MS));
    await microtasks();
    expect(answer()).toBe(0);
  });

  it("answers once the last key is in, on a task after its keydown's, so after what the key does", async () => {
    installHostMock();
    key();
    let typed = "a";
    let typedWhenAnswered: string | undefined;
    void keysStillComing(3, WAIT_MS).then(() => (typedWhenAnswered = typed));
    key(() => (typed += "b"));
    await vi.advanceTimersByTimeAsync(0);
    expect(typedWhenAnswered).toBeUndefined();
    key();
    // The microtasks after the keydown's listeners run before the key's own input event.
    await microtasks();
    expect(typedWhenAnswered).toBeUndefined();
    typed += "c";
    await vi.advanceTimersByTimeAsync(0);
    expect(typedWhenAnswered).toBe("abc");
  });

  it("answers how many never came once the wait is over, and the next wait takes them as had", async () => {
    installHostMock();
    key();
    const answer = watched(keysStillComing(3, WAIT_MS));
    await vi.advanceTimersByTimeAsync(WAIT_MS - 1);
    expect(answer()).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(answer()).toBe(2);
    // The next close, with no key typed since: nothing to wait for.
    const next = watched(keysStillComing(3, WAIT_MS));
    await microtasks();
    expect(next()).toBe(0);
    // Keys typed after it are waited for as any others.
    const after = watched(keysStillComing(4, WAIT_MS));
    await microtasks();
    expect(after()).toBeUndefined();
    key();
    await vi.advanceTimersByTimeAsync(0);
    expect(after()).toBe(0);
  });

  it("waits for the window's next keys though the page counted keys the window never handed it", async () => {
    installHostMock();
    // Three keydowns, one of them a key the window handed: the others came another way.
    key();
    key();
    key();
    expect(await keysStillComing(1, WAIT_MS)).toBe(0);
    // One key more handed: the page has not had it yet.
    const answer = watched(keysStillComing(2, WAIT_MS));
    await microtasks();
    expect(answer()).toBeUndefined();
    key();
    await vi.advanceTimersByTimeAsync(0);
    expect(answer()).toBe(0);
  });

  it("starts a new page at none, whatever the page before it took as had", async () => {
    installHostMock();
    const lost = watched(keysStillComing(2, WAIT_MS));
    await vi.advanceTimersByTimeAsync(WAIT_MS);
    expect(lost()).toBe(2);
    // The page loaded again: its keys and the window's count start over.
    installHostMock();
    const answer = watched(keysStillComing(1, WAIT_MS));
    await microtasks();
    expect(answer()).toBeUndefined();
    key();
    await vi.advanceTimersByTimeAsync(0);
    expect(answer()).toBe(0);
  });
});
