// The run record of a node and the updates runners send about it. Runners
// never write the record themselves: the graph store merges their updates.

import type { DownloadProgress } from "../../bridge";

export type RunStatus = "idle" | "queued" | "processing" | "completed" | "failed" | "cancelled";

export const TERMINAL_RUN_STATUSES: ReadonlySet<RunStatus> = new Set(["completed", "failed", "cancelled"]);

/** One node run. Only `status` is always there. */
export interface NodeRun {
  /** "node-run-" + UUID for a run; "preview-output-<node>-<edge>" for an output node's view of its source. */
  taskId?: string;
  status: RunStatus;
  /** 0..100, recomputed by the run clock on every update. */
  progress?: number;
  queuePosition?: number;
  queueTotal?: number;
  /** The service's status word, or MEDIA_PREPARING, SYNCING, RECONNECTING, LOCAL_DOWNLOADING. */
  remoteStatus?: string;
  remoteTaskId?: string;
  error?: string;
  errorCode?: string;
  outputAssetIds?: string[];
  /** Output id to the output port it came from. */
  outputAssetPorts?: Record<string, string>;
  previewSourcePortId?: string;
  /** Summed download progress of the run's outputs; kept in memory only. */
  download?: DownloadProgress;
  startedAt?: string;
  generationStartedAt?: string;
  generationFinishedAt?: string;
  finishedAt?: string;
  estimatedDurationMs?: number;
}

/** What the run flow and the run log read of a run's execution request. */
export interface RunRequestFacts {
  readonly executor?: {
    readonly kind?: string;
    readonly model?: string;
    readonly service?: string;
    readonly workflow?: string;
  };
  readonly definition?: { readonly category?: string };
}

/** What the run flow and the run log read of a run's task plan. */
export interface RunPlanFacts {
  readonly executorKind?: string;
  /** The call that starts the task; the run log names the workflow its body asks for. */
  readonly create?: { readonly body?: unknown };
}

/** One report of a runner. */
export interface RunUpdate {
  previewReady?: boolean;
  request?: RunRequestFacts;
  /** The run fields the update names; always `taskId` and `status`. */
  run: NodeRun;
  taskPlan?: RunPlanFacts;
  outputAssetIds?: string[];
}
