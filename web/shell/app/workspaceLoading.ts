// The steps from the sign-in check to the studio: which screen follows the
// boot, and the workspace restore that runs once per application run while
// the loading screen shows on every pass.

import { isDesktopApp, STOPPED_WORK_KINDS, type StoppedWork } from "../../bridge/host";
import { delay } from "../delay";
import type { TextKey } from "../../i18n";
import { statusText, type StatusText } from "./statusLineStore";
import { sharedRestore, type StudioRun } from "./studioRun";
import type { StudioServices } from "./studioServices";

export const BOOT_MIN_MS = 650;
export const WORKSPACE_LOADING_MIN_MS = 850;

export const screenAfterBoot = (signedIn: boolean): "workspaceLoading" | "login" => (signedIn ? "workspaceLoading" : "login");

const STOPPED_WORK_KEYS: Record<keyof StoppedWork, TextKey> = {
  timelineExports: "appStatus.window.stoppedWork.timelineExports",
  mediaDownloads: "appStatus.window.stoppedWork.mediaDownloads",
  ffmpegDownloads: "appStatus.window.stoppedWork.ffmpegDownloads",
  updateDownloads: "appStatus.window.stoppedWork.updateDownloads",
};

/** "A", "A and B", "A, B and C", in the language the status line is drawn in. */
function listed(first: StatusText, rest: readonly StatusText[]): StatusText {
  const last = rest.at(-1);
  if (last === undefined) return first;
  const leading = rest
    .slice(0, -1)
    .reduce<StatusText>((joined, next) => statusText("appStatus.window.stoppedWork.more", { first: joined, next }), first);
  return statusText("appStatus.window.stoppedWork.pair", { first: leading, last });
}

/** That the window loaded the page again after a crash, naming the work it stopped with the old page. */
export function reloadNoticeText(stopped: StoppedWork): StatusText {
  const items: StatusText[] = [];
  let count = 0;
  for (const kind of STOPPED_WORK_KINDS) {
    if (stopped[kind] <= 0) continue;
    items.push(statusText(STOPPED_WORK_KEYS[kind], { count: stopped[kind] }));
    count += stopped[kind];
  }
  const [first, ...rest] = items;
  if (first === undefined) return statusText("appStatus.window.reloadedAfterCrash");
  return statusText("appStatus.window.reloadedStoppingWork", { count, work: listed(first, rest) });
}

/**
 * What the status line says once the studio shows: whether a session came
 * back; the first time after the window loaded the page again behind a
 * crash, that notice first, with the restore's outcome after it.
 */
export function takeLoadedStatus(run: StudioRun): StatusText {
  const outcome = statusText(run.sessionRestored ? "appStatus.workflow.sessionRestored" : "appStatus.workspace.loaded");
  const stopped = run.reloadNotice;
  if (stopped === null) return outcome;
  run.reloadNotice = null;
  return statusText("appStatus.window.reloadedThenOutcome", { notice: reloadNoticeText(stopped), outcome });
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
