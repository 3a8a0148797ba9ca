// Where the graph store's run actions meet the run flow: the runners that
// start and follow node runs, the run log that records them, and the tabs
// that take the runs of workflows no longer shown. Each part is connected by
// the subsystem that owns it; a part not connected is simply not there, so a
// run action without runners starts nothing.

import type { NodeRunSummary } from "../generation";
import {
  createPorts,
  getActiveWorkflowPath,
  type NodeRun,
  type RunCallbacks,
  type RunPlanFacts,
  type RunRequestFacts,
  type RunTarget,
} from "../model";

export type { RunCallbacks, RunTarget };

/** One run log entry's change: the request, the stamped run and the plan. */
export interface RunLogUpdate {
  request?: RunRequestFacts;
  run: NodeRun;
  taskPlan?: RunPlanFacts;
}

export interface NodeRunFlow {
  /** Starts a run; answers its task id at once and reports through the callbacks only. */
  runNode(target: RunTarget, callbacks: RunCallbacks): string;
  /** Re-attaches a node to its remote task; a new task id, or nothing without a remote task. */
  syncNodeTask(target: RunTarget, callbacks: RunCallbacks): string | undefined;
  /** Lays the run's client timing onto its outputs. */
  recordClientTiming(outputIds: readonly string[], run: NodeRun, workflowPath: string): void;
  recordStart(summary: NodeRunSummary, run: NodeRun): void;
  recordUpdate(summary: NodeRunSummary, update: RunLogUpdate): void;
  /** The run log's times of a run, by its task id; a re-attached run takes those its record lost. */
  runLogTimes(taskId: string): RunLogTimes | undefined;
  /** Lays an update onto the tab of a workflow that is open but not active. */
  updateInactiveWorkflow(update: InactiveWorkflowUpdate): void;
}

/** A run's update of a workflow that another tab now shows, for that workflow's tab. */
export interface InactiveWorkflowUpdate {
  /** Storage path of the workflow the run belongs to. */
  path: string;
  nodeId: string;
  run: NodeRun;
}

/** The time points the run log keeps of a run. */
export interface RunLogTimes {
  startedAt?: string;
  finishedAt?: string;
  generationStartedAt?: string;
  generationFinishedAt?: string;
}

const flow = createPorts<Partial<NodeRunFlow>>({});

/** The parts of the run flow connected now. */
export function nodeRunFlow(): Readonly<Partial<NodeRunFlow>> {
  return flow.current();
}

/**
 * Connects parts of the run flow; the answer disconnects them again, unless
 * another connection replaced them in the meantime.
 */
export function connectNodeRunFlow(parts: Partial<NodeRunFlow>): () => void {
  return flow.connect(parts);
}

/**
 * Whether a run started for this workflow path belongs to a workflow that is
 * no longer the active one: its updates go to that workflow's tab, not to the
 * graph on the canvas. A run of no path is the active graph's.
 */
export function runsInInactiveWorkflow(path: string | null | undefined): path is string {
  return typeof path === "string" && path !== "" && path !== getActiveWorkflowPath();
}
