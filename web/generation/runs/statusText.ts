// A run in one line of text, for places that show a status beside something
// else (a tooltip, a title) rather than the full presentation.

import type { NodeRun } from "../../model";
import { runPresentation, type TaskStatusLabels } from "./presentation";

export interface RunStatusTextOptions {
  labels?: TaskStatusLabels;
  /** Adds the progress text after the label while the run is under way. */
  includeProgress?: boolean;
  now?: number;
}

/** The run's label, with its progress text when asked for and while the run is neither queued nor done. */
export function runStatusText(run: NodeRun | null | undefined, options: RunStatusTextOptions = {}): string {
  const { label, progressLabel, stage } = runPresentation(run, options.labels, options.now);
  const withProgress = options.includeProgress === true && progressLabel !== undefined && stage !== "completed" && stage !== "queued";
  return withProgress ? `${label} ${progressLabel}` : label;
}
