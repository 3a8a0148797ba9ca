// The steps from the sign-in check to the studio: which screen follows the
// boot, and the workspace restore that runs once per application run while
// the loading screen shows on every pass.

import { isDesktopApp } from "../../bridge/host";
import { delay } from "../delay";
import type { TextKey } from "../../i18n";
import { sharedRestore, type StudioRun } from "./studioRun";
import type { StudioServices } from "./studioServices";

export const BOOT_MIN_MS = 650;
export const WORKSPACE_LOADING_MIN_MS = 850;

export const screenAfterBoot = (signedIn: boolean): "workspaceLoading" | "login" => (signedIn ? "workspaceLoading" : "login");

/**
 * What the status line says once the studio shows: the first time after the
 * window loaded the page again behind a crash, that; otherwise whether a
 * session came back.
 */
export function takeLoadedStatusKey(run: StudioRun): TextKey {
  if (run.reloadNoticePending) {
    run.reloadNoticePending = false;
    return "appStatus.window.reloadedAfterCrash";
  }
  return run.sessionRestored ? "appStatus.workflow.sessionRestored" : "appStatus.workspace.loaded";
}

/**
 * One pass of the loading screen: the run's restore (started once, shared)
 * and at least the screen's minimum time; then, on the run's first pass, the
 * saved session applied, else the last workflow file reopened. Answers
 * whether the pass is still current, that is whether the studio may show.
 */
export async function loadWorkspace(
  run: StudioRun,
  services: Pick<StudioServices, "session" | "outputs">,
  isCurrent: () => boolean,
): Promise<boolean> {
  const [session] = await Promise.all([
    sharedRestore(run, () => services.session.restoreWorkspaceSession()),
    delay(WORKSPACE_LOADING_MIN_MS),
  ]);
  if (!isCurrent()) return false;
  if (!run.restoreApplied) {
    if (session !== null) {
      services.outputs.addRestoredOutputs(session.assets);
      services.session.applySession(session);
      run.sessionRestored = true;
    } else if (isDesktopApp() && services.session.reopenLastWorkflow !== null) {
      try {
        await services.session.reopenLastWorkflow(isCurrent);
      } catch (error) {
        console.warn("[WorkspaceSession] Previous workflow file could not be opened", error);
      }
    }
    run.restoreApplied = true;
  }
  return isCurrent();
}
