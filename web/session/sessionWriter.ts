// Writes the workspace session: after a pause in the user's changes, or at
// the latest a bound after the first change not yet written while they go
// on, and at once when the window is asked to close. Writes run one after
// another in call order, and a text that is already on disk is not written
// again.

import { writeWorkspaceSession } from "../bridge/storageCommands";
import { createBoundedDebounce } from "./boundedDebounce";
import { encodeWorkspaceSession, type WorkspaceSession } from "./workspaceSession";

export const SESSION_WRITE_DEBOUNCE_MS = 600;
/** A crash loses at most this much of a run of changes that never pauses. */
export const SESSION_WRITE_MAX_WAIT_MS = 2000;

export interface SessionWriter {
  /** Writes the current session now; settles when that write has. */
  flush(): Promise<void>;
  /** Writes the session 600 ms after the last call, or 2 s after the first call not yet written. */
  schedule(): void;
  /** Drops a pending scheduled write. */
  cancel(): void;
}

function reportSaveFailure(error: unknown): void {
  console.error("[WorkspaceSession] Failed to save workspace", error);
}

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
  // Only a write that succeeded is remembered, so a failed text is retried.
  let lastWritten: string | null = null;

  const afterStep = (): void => {
    unsettled -= 1;
    if (unsettled === 0 && dueWhenIdle) writeDue();
  };

  const flush = (): Promise<void> => {
    cancel();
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
        await write(text);
        lastWritten = text;
      });
    chain = step;
    step.then(afterStep, afterStep);
    return step;
  };

  // A write that falls due behind a slow one is taken when that one ends, of
  // the session as it is then: queueing the session of every due time behind
  // a disk slower than the bound would put the file further behind with
  // each write, and waiting a new bound after it would add the bound to
  // every slow write.
  function writeDue(): void {
    if (unsettled > 0) {
      dueWhenIdle = true;
      return;
    }
    flush().catch(onError);
  }

  const timer = createBoundedDebounce(writeDue, { quietMs: SESSION_WRITE_DEBOUNCE_MS, maxWaitMs: SESSION_WRITE_MAX_WAIT_MS });

  function cancel(): void {
    timer.cancel();
    dueWhenIdle = false;
  }

  return { flush, schedule: () => timer.schedule(), cancel };
}
