// The run log: one entry per node run of this application run, newest first.
// It lives in memory only; the graph store writes it on every run update, and
// the Task Log panel, the status bar, the device statistics and node sync read it.

import { create } from "zustand";

import { isPlainObject } from "../../bridge";
import { TERMINAL_RUN_STATUSES, type NodeRun, type RunPlanFacts, type RunRequestFacts, type RunStatus } from "../../model";
import type { LiveList } from "../../shell";
import type { NodeRunSummary } from "../runs/records";

export const TASK_LOG_LIMIT = 120;

/** Where a run stands: a start and every update copy these. */
const PROGRESS_FIELDS = ["progress", "download", "queuePosition", "queueTotal", "remoteStatus", "remoteTaskId"] as const;

/** Run fields an update writes as they are: an absent one clears the entry's. */
const COPIED_RUN_FIELDS = [...PROGRESS_FIELDS, "error", "errorCode", "outputAssetIds"] as const;

/** Run fields a start copies. */
const STARTED_RUN_FIELDS = [...PROGRESS_FIELDS, "generationStartedAt", "generationFinishedAt"] as const;

type CopiedRunFields = (typeof COPIED_RUN_FIELDS)[number] | (typeof STARTED_RUN_FIELDS)[number] | "finishedAt";

export interface TaskLogEntry extends Pick<NodeRun, CopiedRunFields>, Partial<NodeRunSummary> {
  /** The run's own task id; unique in the log. */
  id: string;
  executorKind?: string;
  model?: string;
  service?: string;
  workflow?: string;
  status: RunStatus;
  startedAt: string;
  durationMs?: number;
  /** When the entry was last written. */
  updatedAt: string;
}

/** One update of a run as the run log hears it. */
export interface TaskLogUpdate {
  request?: RunRequestFacts;
  run: NodeRun;
  taskPlan?: RunPlanFacts;
}

const SUMMARY_FIELDS = ["definitionId", "nodeId", "nodeTitle", "outputKind", "variantId"] as const satisfies readonly (keyof NodeRunSummary)[];

/** The named fields of a record that are set. */
function pickDefined<T extends object, K extends keyof T>(record: T, keys: readonly K[]): Partial<Pick<T, K>> {
  const picked: Partial<Pick<T, K>> = {};
  for (const key of keys) if (record[key] !== undefined) picked[key] = record[key];
  return picked;
}

const text = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

/** Which executor ran the update: the plan's kind, the request's model and service, and the task service's workflow. */
export function executorSummary(update: TaskLogUpdate): Pick<TaskLogEntry, "executorKind" | "model" | "service" | "workflow"> {
  const executor = update.request?.executor;
  const executorKind = text(update.taskPlan?.executorKind) ?? text(executor?.kind);
  const body = update.taskPlan?.create?.body;
  // The plan may have swapped the workflow (one image given for two frames), so its body names what really ran.
  const planned = update.taskPlan?.executorKind === "zuviTask" && isPlainObject(body) ? text(body.workflow) : undefined;
  return pickDefined({ executorKind, model: text(executor?.model), service: text(executor?.service), workflow: planned ?? text(executor?.workflow) }, [
    "executorKind",
    "model",
    "service",
    "workflow",
  ]);
}

const summaryOf = (summary: NodeRunSummary): Partial<TaskLogEntry> => pickDefined(summary, SUMMARY_FIELDS);

const limited = (entries: TaskLogEntry[]): TaskLogEntry[] => (entries.length > TASK_LOG_LIMIT ? entries.slice(0, TASK_LOG_LIMIT) : entries);

/** The log with a just-started run added in front, unless an update already created its entry. */
export function logRunStart(entries: readonly TaskLogEntry[], summary: NodeRunSummary, run: NodeRun, now: number): TaskLogEntry[] | undefined {
  const id = run.taskId;
  if (!id || entries.some((entry) => entry.id === id)) return undefined;
  const at = new Date(now).toISOString();
  const entry: TaskLogEntry = {
    ...summaryOf(summary),
    ...pickDefined(run, STARTED_RUN_FIELDS),
    id,
    status: run.status,
    startedAt: run.startedAt ?? at,
    updatedAt: at,
  };
  return limited([entry, ...entries]);
}

/** The log with an update written into its run's entry, which is added in front when missing. */
export function logRunUpdate(
  entries: readonly TaskLogEntry[],
  summary: NodeRunSummary,
  update: TaskLogUpdate,
  now: number,
): TaskLogEntry[] | undefined {
  const { run } = update;
  const id = run.taskId;
  if (!id) return undefined;
  const at = new Date(now).toISOString();
  const index = entries.findIndex((entry) => entry.id === id);
  const existing = index < 0 ? undefined : entries[index];
  const startedAt = run.startedAt ?? existing?.startedAt ?? at;
  const finishedAt = TERMINAL_RUN_STATUSES.has(run.status) ? (run.finishedAt ?? existing?.finishedAt ?? at) : undefined;
  const entry: TaskLogEntry = { ...existing, ...executorSummary(update), ...summaryOf(summary), id, status: run.status, startedAt, updatedAt: at };
  for (const key of COPIED_RUN_FIELDS) delete entry[key];
  Object.assign(entry, pickDefined(run, COPIED_RUN_FIELDS));
  for (const key of ["generationStartedAt", "generationFinishedAt"] as const) {
    const value = run[key] ?? existing?.[key];
    if (value !== undefined) entry[key] = value;
  }
  if (finishedAt === undefined) {
    delete entry.finishedAt;
  } else {
    entry.finishedAt = finishedAt;
    const duration = Date.parse(finishedAt) - Date.parse(startedAt);
    entry.durationMs = Number.isFinite(duration) ? Math.max(0, duration) : 0;
  }
  if (existing === undefined) return limited([entry, ...entries]);
  const next = [...entries];
  next[index] = entry;
  return next;
}

export interface TaskLogStore {
  /** Newest first, at most 120. */
  entries: TaskLogEntry[];
  recordStart(summary: NodeRunSummary, run: NodeRun): void;
  recordUpdate(summary: NodeRunSummary, update: TaskLogUpdate): void;
  /** Drops completed, failed and cancelled runs; running ones stay. */
  clearFinished(): void;
  clearAll(): void;
}

export const useTaskLogStore = create<TaskLogStore>()((set, get) => ({
  entries: [],
  recordStart: (summary, run) => {
    const entries = logRunStart(get().entries, summary, run, Date.now());
    if (entries !== undefined) set({ entries });
  },
  recordUpdate: (summary, update) => {
    const entries = logRunUpdate(get().entries, summary, update, Date.now());
    if (entries !== undefined) set({ entries });
  },
  clearFinished: () => {
    const { entries } = get();
    const running = entries.filter((entry) => !TERMINAL_RUN_STATUSES.has(entry.status));
    if (running.length !== entries.length) set({ entries: running });
  },
  clearAll: () => set({ entries: [] }),
}));

/** The log's entry of a run, by its task id. */
export function taskLogEntry(taskId: string): TaskLogEntry | undefined {
  return useTaskLogStore.getState().entries.find((entry) => entry.id === taskId);
}

/** The log as the shell reads it: the status bar counts its running runs, the device statistics its finished ones. */
export function taskLogLiveList(): LiveList<TaskLogEntry> {
  return { getSnapshot: () => useTaskLogStore.getState().entries, subscribe: useTaskLogStore.subscribe };
}

/** How long a run took, or has taken so far: "59s", "1m 00s", "2m 05s". */
export function formatRunDuration(entry: Pick<TaskLogEntry, "durationMs" | "startedAt">, now: number = Date.now()): string {
  const elapsed = entry.durationMs ?? now - Date.parse(entry.startedAt);
  const seconds = Number.isFinite(elapsed) ? Math.floor(Math.max(0, elapsed) / 1000 + 0.5) : 0;
  if (seconds < 60) return `${seconds}s`;
  return `${Math.floor(seconds / 60)}m ${String(seconds % 60).padStart(2, "0")}s`;
}
