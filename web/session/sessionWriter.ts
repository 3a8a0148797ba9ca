// Writes the workspace session: debounced while the user works, at once when
// the window is asked to close. Writes run one after another in call order,
// and a text that is already on disk is not written again.

import { writeWorkspaceSession } from "../bridge/storageCommands";
import { encodeWorkspaceSession, type WorkspaceSession } from "./workspaceSession";

export const SESSION_WRITE_DEBOUNCE_MS = 600;

export interface SessionWriter {
  /** Writes the current session now; settles when that write has. */
  flush(): Promise<void>;
  /** Writes the session 600 ms after the last call. */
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
  let timer: ReturnType<typeof setTimeout> | null = null;
  let chain: Promise<void> = Promise.resolve();
  // Only a write that succeeded is remembered, so a failed text is retried.
  let lastWritten: string | null = null;

  const cancel = (): void => {
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
  };

  const flush = (): Promise<void> => {
    cancel();
    let text: string;
    try {
      text = encodeWorkspaceSession(getSession());
    } catch (error) {
      return Promise.reject(error);
    }
    const step = chain
      .catch(() => undefined)
      .then(async () => {
        if (text === lastWritten) return;
        await write(text);
        lastWritten = text;
      });
    chain = step;
    return step;
  };

  const schedule = (): void => {
    cancel();
    timer = setTimeout(() => {
      timer = null;
      flush().catch(onError);
    }, SESSION_WRITE_DEBOUNCE_MS);
  };

  return { flush, schedule, cancel };
}
