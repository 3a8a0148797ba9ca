// The status bar counts the node runs still going on in the run log.

import { useLiveList, type LiveList } from "../app/liveList";
import type { RunLogEntry } from "../app/studioServices";

const RUNNING_STATUSES = new Set(["queued", "processing"]);

export function countRunningTasks(entries: readonly Pick<RunLogEntry, "status">[]): number {
  return entries.reduce((count, entry) => count + (RUNNING_STATUSES.has(entry.status) ? 1 : 0), 0);
}

/** Redraws when the count changes, not on every change of the log. */
export function useRunningTaskCount(runLog: LiveList<RunLogEntry>): number {
  return useLiveList(runLog, countRunningTasks);
}
