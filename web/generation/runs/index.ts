// Run records: the record a node run keeps, its clock, and how updates merge.

export {
  DEFAULT_RUN_ESTIMATE_MS,
  clientRunProgress,
  createRunClock,
  nextRunEstimateMs,
  normalizedEstimate,
  type RunClock,
  type RunClockOptions,
} from "./clock";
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
export { taskTimingMetadata, type TaskTimingFields } from "./taskTiming";
