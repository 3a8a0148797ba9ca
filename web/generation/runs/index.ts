// Run records: the record a node run keeps, its clock, and how updates merge.

export {
  DEFAULT_RUN_ESTIMATE_MS,
  clientRunProgress,
  createRunClock,
  nextRunEstimateMs,
  normalizedEstimate,
  runDurationMs,
  runElapsedMs,
  type RunClock,
  type RunClockOptions,
  type TimedRun,
} from "./clock";
export {
  outputGenerationMs,
  outputGpuGenerationMs,
  outputNodeElapsedMs,
  outputTimingRuns,
  type LoggedRun,
  type OutputRun,
  type RunningNode,
} from "./outputTiming";
export {
  downloadPercent,
  remoteStage,
  runFailureNotice,
  runPresentation,
  taskStatusLabels,
  type RemoteStage,
  type RemoteStatusLabels,
  type RunFailureNotice,
  type RunPresentation,
  type RunStage,
  type RunTone,
  type TaskStatusLabels,
} from "./presentation";
export {
  INACTIVE_WORKFLOW_UPDATE_EVENT,
  isRecoverableRunFailure,
  mergeRunUpdate,
  nodeRunSummary,
  postInactiveWorkflowUpdate,
  type InactiveWorkflowUpdateDetail,
  type NodeRunSummary,
  type SummarisedNode,
} from "./records";
export {
  TERMINAL_RUN_STATUSES,
  type NodeRun,
  type RunPlanFacts,
  type RunRequestFacts,
  type RunStatus,
  type RunUpdate,
} from "./types";
export { runStatusText, type RunStatusTextOptions } from "./statusText";
export { taskTimingMetadata, type TaskTimingFields } from "./taskTiming";
