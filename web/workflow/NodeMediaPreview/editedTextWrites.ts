// The writes of edited text outputs to their files, kept apart from the box
// that edits them: the box may go away (its node taken off the canvas, its
// tab closed) while a write is still due, and the window's close must find
// every due write to wait for. While the keys come the file follows the
// edit as the workspace session does: after a pause, and at the latest a
// bound after the first change not yet written.
//
// The writes of one output run one after another, and each takes the newest
// text when it starts, so no older text lands after a newer one.

import { createBoundedDebounce, SESSION_WRITE_DEBOUNCE_MS, SESSION_WRITE_MAX_WAIT_MS, type BoundedDebounce, type BoundedDebounceTimes } from "../../session";

/**
 * Writes a text to its output's file. `workflowPath` is the workflow the edit
 * was made in; null when it was not known then. Never rejects: a failure is
 * the writer's to report.
 */
export type EditedTextWriter = (outputId: string, text: string, workflowPath: string | null) => Promise<void>;

export interface EditedTextWrites {
  /** A new text of the output: written after the pause or at the bound, whichever comes first. */
  edit(outputId: string, text: string, workflowPath: string | null): void;
  /** Writes the output's newest text now unless it is written already; settles once it is on disk. */
  flush(outputId: string): Promise<void>;
  /** Writes every output's newest text now; settles once all of them, and the writes still running, have ended. */
  flushAll(): Promise<void>;
  /** Whether a text of the output is still due or being written. */
  isPending(outputId: string): boolean;
}

export const EDITED_TEXT_WRITE_TIMES: BoundedDebounceTimes = {
  quietMs: SESSION_WRITE_DEBOUNCE_MS,
  maxWaitMs: SESSION_WRITE_MAX_WAIT_MS,
};

interface OutputWrites {
  text: string;
  workflowPath: string | null;
  /** The newest text has not been taken by a write yet. */
  due: boolean;
  timer: BoundedDebounce;
  /** The last write queued; the next one starts after it. */
  tail: Promise<void>;
  /** Writes queued that have not ended. */
  running: number;
}

export function createEditedTextWrites(write: EditedTextWriter, times: BoundedDebounceTimes = EDITED_TEXT_WRITE_TIMES): EditedTextWrites {
  const outputs = new Map<string, OutputWrites>();

  const flush = (outputId: string): Promise<void> => {
    const entry = outputs.get(outputId);
    if (entry === undefined) return Promise.resolve();
    entry.timer.cancel();
    if (!entry.due) return entry.tail;
    entry.running += 1;
    const step = entry.tail.then(async () => {
      // A write queued behind another may find its text taken by that one.
      if (!entry.due) return;
      entry.due = false;
      await write(outputId, entry.text, entry.workflowPath);
    });
    entry.tail = step
      .catch((error: unknown) => console.error("[TextPreview] Failed to persist edited text output", error))
      .finally(() => {
        entry.running -= 1;
        // Forgotten once nothing is due or running, so the map holds only outputs in work.
        if (entry.running === 0 && !entry.due && outputs.get(outputId) === entry) outputs.delete(outputId);
      });
    return entry.tail;
  };

  return {
    edit(outputId, text, workflowPath) {
      let entry = outputs.get(outputId);
      if (entry === undefined) {
        entry = {
          text,
          workflowPath,
          due: true,
          timer: createBoundedDebounce(() => void flush(outputId), times),
          tail: Promise.resolve(),
          running: 0,
        };
        outputs.set(outputId, entry);
      }
      entry.text = text;
      entry.workflowPath = workflowPath;
      entry.due = true;
      entry.timer.schedule();
    },
    flush,
    flushAll: async () => {
      await Promise.all([...outputs.keys()].map(flush));
    },
    isPending: (outputId) => outputs.has(outputId),
  };
}
