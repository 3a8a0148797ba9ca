// What happens once per application run, whatever screens come and go: the
// workspace restore (started once, its promise shared) and its application.

import type { WorkspaceSession } from "../../session";

export interface StudioRun {
  restore: Promise<WorkspaceSession | null> | null;
  restoreApplied: boolean;
  /** Whether the applied restore brought a session back; later passes report the same. */
  sessionRestored: boolean;
}

export function createStudioRun(): StudioRun {
  return { restore: null, restoreApplied: false, sessionRestored: false };
}

/** The run of this page. */
export const applicationRun = createStudioRun();

/** Starts the restore on the first call of the run; later calls share its result. */
export function sharedRestore(run: StudioRun, restore: () => Promise<WorkspaceSession | null>): Promise<WorkspaceSession | null> {
  run.restore ??= Promise.resolve()
    .then(restore)
    .catch((error: unknown) => {
      console.warn("[WorkspaceSession] Failed to restore workspace", error);
      return null;
    });
  return run.restore;
}

