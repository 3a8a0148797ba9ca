// The export dialog's calls to the native side: one render of the active
// workflow's timeline, its Stop, the step the dialog shows next, and the
// folder and file actions around it.

import { pickFolder, revealOutputFile } from "../../bridge";
import { notifyProjectOutputWritten, resolveActiveWorkflowPath } from "../../model";
import { reportFailure, useSettingsStore } from "../../shell";
import { timelineServices } from "../timelineServices";
import { useTimelineStore } from "../timelineStore";
import { EXPORT_FAILED, EXPORT_CANCELLED as CANCELLED, knownExportNotice } from "./exportFormat";
import type { ExportStep } from "./exportSteps";

/** One export: its Stop, and the step the dialog shows once it has ended. */
export interface TimelineExportRun {
  /**
   * Stops this export wherever it is: before its command was sent, no render
   * is sent at all; after, the native side is asked to stop the render, and
   * the render's own call ends the run when it settles.
   */
  stop(): void;
  /** Never rejects. */
  readonly ended: Promise<ExportStep>;
}

/** Renders to the chosen folder (else the workflow's exports folder). */
export function startTimelineExport(onProgress: (fraction: number) => void): TimelineExportRun {
  let stopped = false;
  let sent = false;
  const stop = () => {
    stopped = true;
    if (sent) cancelTimelineExport();
  };
  const ended = (async (): Promise<ExportStep> => {
    let workflowPath: string | null;
    try {
      workflowPath = await resolveActiveWorkflowPath();
    } catch (error) {
      console.error("[Timeline] Export failed", error);
      return { step: "setup", notice: stopped ? CANCELLED : EXPORT_FAILED };
    }
    if (!workflowPath || stopped) return { step: "setup", notice: CANCELLED };
    const folder = useSettingsStore.getState().exportFolder;
    const timeline = useTimelineStore.getState().exportTimeline();
    try {
      // The bridge queues the command before this call returns, ahead of any
      // command called later, so a cancel sent from here on reaches the
      // native side after it, where it stops this render.
      const rendered = timelineServices.renderTimeline(timeline, workflowPath, folder || null, onProgress);
      sent = true;
      const result = await rendered;
      // A file in the workflow's own exports folder belongs to its Files and Outputs panels.
      if (!folder) notifyProjectOutputWritten(result.output.path);
      const skipped = result.skippedVisualClips + result.skippedAudioClips;
      return { step: "done", exported: { name: result.output.name, path: result.output.path, skipped } };
    } catch (error) {
      const notice = knownExportNotice(error);
      if (notice === undefined) console.error("[Timeline] Export failed", error);
      return { step: "setup", notice: notice ?? EXPORT_FAILED };
    }
  })();
  return { stop, ended };
}

/** Asks the running render to stop; the render's own call ends the running step when it settles. */
function cancelTimelineExport(): void {
  timelineServices.cancelRender().catch((error: unknown) => console.error("[Timeline] Export failed", error));
}

/** Lets the user pick the export folder, starting at the current one, and stores the pick. */
export async function chooseExportFolder(title: string, current: string): Promise<void> {
  try {
    const picked = await pickFolder(title, current || null);
    if (picked) useSettingsStore.getState().setExportFolder(picked);
  } catch (error) {
    console.error("[Timeline] Choosing the export folder failed", error);
  }
}

/** Shows the exported file in the file manager; a failure says why on the status line. */
export function revealExport(path: string): void {
  revealOutputFile(path).catch((error: unknown) => reportFailure("[Timeline] Showing the export failed", error));
}
