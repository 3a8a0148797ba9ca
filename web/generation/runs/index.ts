// Run records: the record a node run keeps, its clock, and how updates merge.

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
  isRecoverableRunFailure,
  mergeRunUpdate,
  nodeRunSummary,
  type NodeRunSummary,
  type SummarisedNode,
} from "./records";
export { runStatusText, type RunStatusTextOptions } from "./statusText";
