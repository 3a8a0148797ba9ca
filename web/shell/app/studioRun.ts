// What happens once per application run, whatever screens come and go: the
// workspace restore (started once, its promise shared) and its application.

import { hostConfig } from "../../bridge";
import type { WorkspaceSession } from "../../session";

export interface StudioRun {
  restore: Promise<WorkspaceSession | null> | null;
  restoreApplied: boolean;
  /** Whether the applied restore brought a session back; later passes report the same. */
  sessionRestored: boolean;
  /**
   * Set while the person has not yet been told that the window loaded this
   * page again after the web engine's page stopped under it.
   */
  reloadNoticePending: boolean;
}

export function createStudioRun(reloadedAfterCrash = false): StudioRun {
  return { restore: null, restoreApplied: false, sessionRestored: false, reloadNoticePending: reloadedAfterCrash };
}

/** The run of this page; the window says whether it loaded the page again after a crash. */
export const applicationRun = createStudioRun(hostConfig()?.reloadedAfterCrash ?? false);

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

