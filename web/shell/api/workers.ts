// Whether the generation services have workers: polled by the status bar and
// asked before a run on the own GPU service.

import { numericValue } from "../../bridge";
import { apiRequest } from "./apiClient";

export interface WorkerStatus {
  /** executor kind -> workers that can take a task now (a number, or a numeric text) */
  availableByExecutorKind?: Record<string, number | string>;
  /** executor kind -> workers that are connected (a number, or a numeric text) */
  onlineByExecutorKind?: Record<string, number | string>;
  availableCount?: number;
  onlineCount?: number;
}

/** GET the worker status; an empty or non-object reply reads as no workers. */
export async function fetchWorkerStatus(): Promise<WorkerStatus> {
  const reply = await apiRequest<unknown>("/ai/tasks/workers/status");
  return reply !== null && typeof reply === "object" && !Array.isArray(reply) ? (reply as WorkerStatus) : {};
}

/** A worker count read as a number: a finite number or a numeric text; anything else counts 0. */
export function workerCount(value: unknown): number {
  return numericValue(value) ?? 0;
}

/** The executor kinds with a worker free now, in the reply's key order. */
export function availableExecutorKinds(status: WorkerStatus | null | undefined): string[] {
  const byKind: unknown = status?.availableByExecutorKind;
  if (byKind === null || typeof byKind !== "object") return [];
  return Object.entries(byKind as Record<string, unknown>)
    .filter(([, count]) => workerCount(count) > 0)
    .map(([kind]) => kind);
}
