// Whether the generation services have workers: polled by the status bar and
// asked before a run on the own GPU service.

import { apiRequest } from "./apiClient";

export interface WorkerStatus {
  /** executor kind -> workers that can take a task now */
  availableByExecutorKind?: Record<string, number>;
  /** executor kind -> workers that are connected */
  onlineByExecutorKind?: Record<string, number>;
  availableCount?: number;
  onlineCount?: number;
}

/** GET the worker status; an empty or non-object reply reads as no workers. */
export async function fetchWorkerStatus(): Promise<WorkerStatus> {
  const reply = await apiRequest<unknown>("/ai/tasks/workers/status");
  return reply !== null && typeof reply === "object" && !Array.isArray(reply) ? (reply as WorkerStatus) : {};
}
