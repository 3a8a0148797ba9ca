// The status bar counts the node runs still going on. The run log belongs to
// the generation subsystem; it connects itself here. Until it does, the
// count is 0 and the status bar shows none.

import { useSyncExternalStore } from "react";

export interface TaskLogEntryStatus {
  status: string;
}

export interface TaskLogSource {
  getEntries: () => readonly TaskLogEntryStatus[];
  subscribe: (listener: () => void) => () => void;
}

const RUNNING_STATUSES = new Set(["queued", "processing"]);
const sourceListeners = new Set<() => void>();
let source: TaskLogSource | null = null;

/** Called once by the run log's owner. */
export function connectTaskLog(next: TaskLogSource | null): void {
  source = next;
  for (const listener of [...sourceListeners]) listener();
}

export function countRunningTasks(entries: readonly TaskLogEntryStatus[]): number {
  return entries.reduce((count, entry) => count + (RUNNING_STATUSES.has(entry.status) ? 1 : 0), 0);
}

function subscribe(listener: () => void): () => void {
  let unsubscribeSource = source?.subscribe(listener);
  const onSourceChange = () => {
    unsubscribeSource?.();
    unsubscribeSource = source?.subscribe(listener);
    listener();
  };
  sourceListeners.add(onSourceChange);
  return () => {
    sourceListeners.delete(onSourceChange);
    unsubscribeSource?.();
  };
}

function snapshot(): number {
  return source === null ? 0 : countRunningTasks(source.getEntries());
}

export function useRunningTaskCount(): number {
  return useSyncExternalStore(subscribe, snapshot, () => 0);
}
