// Waits for a pause in a run of changes before acting, but never longer than
// a bound after the first change it has not acted on: typing, a long drag or
// a download's progress reports can go on for as long as they like without
// pausing, and what they changed must still be written while they last.

export interface BoundedDebounceTimes {
  /** The pause after the last change that lets the action run. */
  quietMs: number;
  /** The longest the action waits after the first change not yet acted on. */
  maxWaitMs: number;
}

export interface BoundedDebounce {
  /** A change: the action runs after the pause or at the bound, whichever comes first. */
  schedule(): void;
  /** Drops the pending run; the next change starts a new bound. */
  cancel(): void;
}

export function createBoundedDebounce(action: () => void, { quietMs, maxWaitMs }: BoundedDebounceTimes): BoundedDebounce {
  let quiet: ReturnType<typeof setTimeout> | null = null;
  let bound: ReturnType<typeof setTimeout> | null = null;

  const cancel = (): void => {
    if (quiet !== null) clearTimeout(quiet);
    if (bound !== null) clearTimeout(bound);
    quiet = null;
    bound = null;
  };

  const run = (): void => {
    cancel();
    action();
  };

  return {
    schedule: () => {
      if (quiet !== null) clearTimeout(quiet);
      quiet = setTimeout(run, quietMs);
      // Started by the first change only: later ones must not push it back.
      bound ??= setTimeout(run, maxWaitMs);
    },
    cancel,
  };
}
