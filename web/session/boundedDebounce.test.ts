import { afterEach, describe, expect, it, vi } from "vitest";

import { createBoundedDebounce } from "./boundedDebounce";

afterEach(() => {
  vi.useRealTimers();
});

describe("createBoundedDebounce", () => {
  /** Changes every 100 ms from 0 to `untilMs`, calling `at` before each; answers the times the action ran. */
  function changes(untilMs: number, at: (time: number, debounce: ReturnType<typeof createBoundedDebounce>) => void = () => undefined) {
    vi.useFakeTimers();
    const start = Date.now();
    const runs: number[] = [];
    const debounce = createBoundedDebounce(() => runs.push(Date.now() - start), { quietMs: 300, maxWaitMs: 1000 });
    for (let time = 0; time <= untilMs; time += 100) {
      at(time, debounce);
      debounce.schedule();
      if (time < untilMs) vi.advanceTimersByTime(100);
    }
    return { runs, debounce, later: (ms: number) => vi.advanceTimersByTime(ms) };
  }

  it("runs after the pause when changes stop before the bound, and at the bound when they never pause", () => {
    const short = changes(500);
    short.later(5000);
    expect(short.runs).toEqual([800]);

    const long = changes(3500);
    long.later(5000);
    // Each bound counts from the first change after the run before it.
    expect(long.runs).toEqual([1000, 2000, 3000, 3800]);
  });

  it("drops a pending run on cancel, and gives the next change a bound of its own", () => {
    const { runs, later } = changes(2500, (time, debounce) => {
      if (time === 700) debounce.cancel();
    });
    later(5000);
    expect(runs).toEqual([1700, 2700]);
  });
});
