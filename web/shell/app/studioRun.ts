// What happens once per application run, whatever screens come and go: the
// workspace restore (started once, its promise shared) and its application.

import { reloadAfterCrash, type StoppedWork } from "../../bridge";
import type { WorkspaceSession } from "../../session";

export interface StudioRun {
  restore: Promise<WorkspaceSession | null> | null;
  restoreApplied: boolean;
  /** Whether the applied restore brought a session back; later passes report the same. */
  sessionRestored: boolean;
  /**
   * Set while the person has not yet been told that the window loaded this
   * page again after the web engine's page stopped under it: what the window
   * stopped of the work that page had started.
   */
  reloadNotice: StoppedWork | null;
}

export function createStudioRun(reloadedAfterCrash: StoppedWork | null = null): StudioRun {
  return { restore: null, restoreApplied: false, sessionRestored: false, reloadNotice: reloadedAfterCrash };
}

/** The run of this page; the window says whether it loaded the page again after a crash, and what it stopped. */
export const applicationRun = createStudioRun(reloadAfterCrash());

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

