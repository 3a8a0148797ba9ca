// Writes the workspace session: after a pause in the user's changes, or at
// the latest a bound after the first change not yet written while they go
// on, and at once when the window is asked to close. Writes run one after
// another in call order, and a text that is already on disk is not written
// again. A write that fails is tried again after a wait that grows while
// the writes keep failing.

import { writeWorkspaceSession } from "../bridge/storageCommands";
import { createBoundedDebounce } from "./boundedDebounce";
import { encodeWorkspaceSession, type WorkspaceSession } from "./workspaceSession";

export const SESSION_WRITE_DEBOUNCE_MS = 600;
/** A crash loses at most this much of a run of changes that never pauses. */
export const SESSION_WRITE_MAX_WAIT_MS = 2000;
/** The wait before the first retry of a failed write; it doubles with each failure that follows. */
export const SESSION_WRITE_RETRY_FIRST_MS = 2000;
/** The longest wait between two tries while the writes keep failing. */
export const SESSION_WRITE_RETRY_MAX_MS = 60_000;

export interface SessionWriter {
  /** Writes the current session now; settles when that write has. */
  flush(): Promise<void>;
  /** Writes the session 600 ms after the last call, or 2 s after the first call not yet written. */
  schedule(): void;
  /** Drops a pending scheduled write or retry. */
  cancel(): void;
  /** Drops what is pending and starts nothing more by itself; a flush still writes. */
  dispose(): void;
}

function reportSaveFailure(error: unknown): void {
  console.error("[WorkspaceSession] Failed to save workspace", error);
}

/**
 * `onError` hears the failure of a write the writer started by itself, once
 * for a run of failures: the retries of a write that keeps failing are only
 * logged, until a write succeeds again. A flush rejects instead.
 */
export function createSessionWriter(
  getSession: () => WorkspaceSession<unknown, unknown>,
  write: (content: string) => Promise<void> = writeWorkspaceSession,
  onError: (error: unknown) => void = reportSaveFailure,
): SessionWriter {
  let chain: Promise<void> = Promise.resolve();
  // Steps appended to the chain that have not settled yet.
  let unsettled = 0;
  // A scheduled write fell due while an earlier one was still running.
  let dueWhenIdle = false;
  // The text the disk holds, as far as this writer knows. A write that
  // failed may still have reached the disk, so after one nothing is known,
  // and the next text is written whatever it is.
  let lastWritten: string | null = null;
  // The last write failed; a retry is pending unless disposed.
  let failing = false;
  let retryDelay = SESSION_WRITE_RETRY_FIRST_MS;
  let retry: ReturnType<typeof setTimeout> | null = null;
  let disposed = false;

  const clearRetry = (): void => {
    if (retry !== null) clearTimeout(retry);
    retry = null;
  };

  const succeeded = (text: string): void => {
    lastWritten = text;
    failing = false;
    retryDelay = SESSION_WRITE_RETRY_FIRST_MS;
    clearRetry();
  };

  /** Answers whether this failure starts a run of them, and the wait before the retry. */
  const failed = (): { first: boolean; retryInMs: number } => {
    const first = !failing;
    failing = true;
    lastWritten = null;
    clearRetry();
    const retryInMs = retryDelay;
    if (!disposed) {
      retryDelay = Math.min(retryDelay * 2, SESSION_WRITE_RETRY_MAX_MS);
      retry = setTimeout(() => {
        retry = null;
        writeDue();
      }, retryInMs);
    }
    return { first, retryInMs };
  };

  const afterStep = (): void => {
    unsettled -= 1;
    if (unsettled === 0 && dueWhenIdle) writeDue();
  };

  /** Appends a write of the current session; a scheduled one reports its failure itself. */
  const enqueue = (scheduled: boolean): Promise<void> => {
    let text: string;
    try {
      text = encodeWorkspaceSession(getSession());
    } catch (error) {
      return Promise.reject(error);
    }
    unsettled += 1;
    const step = chain
      .catch(() => undefined)
      .then(async () => {
        if (text === lastWritten) return;
        try {
          await write(text);
        } catch (error) {
          const { first, retryInMs } = failed();
          if (!scheduled) throw error;
          if (first) onError(error);
          else console.error(`[WorkspaceSession] Failed to save workspace again; next try in ${retryInMs / 1000} s`, error);
          return;
        }
        succeeded(text);
      });
    chain = step;
    step.then(afterStep, afterStep);
    return step;
  };

  const flush = (): Promise<void> => {
    cancel();
    return enqueue(false);
  };

  // A write that falls due behind a slow one is taken when that one ends, of
  // the session as it is then: queueing the session of every due time behind
  // a disk slower than the bound would put the file further behind with
  // each write, and waiting a new bound after it would add the bound to
  // every slow write. While the writes fail, what falls due waits for the
  // retry, so a full disk is not tried at every change.
  function writeDue(): void {
    if (unsettled > 0) {
      dueWhenIdle = true;
      return;
    }
    dueWhenIdle = false;
    if (retry !== null) return;
    // What is written now holds every change made so far.
    cancel();
    enqueue(true).catch(onError);
  }

  const timer = createBoundedDebounce(writeDue, { quietMs: SESSION_WRITE_DEBOUNCE_MS, maxWaitMs: SESSION_WRITE_MAX_WAIT_MS });

  function cancel(): void {
    timer.cancel();
    dueWhenIdle = false;
    clearRetry();
  }

  const dispose = (): void => {
    disposed = true;
    cancel();
  };

  return { flush, schedule: () => timer.schedule(), cancel, dispose };
}
