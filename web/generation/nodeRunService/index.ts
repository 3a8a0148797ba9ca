// Starts node runs and re-attaches nodes to their remote tasks.

export {
  BLANK_TEXT_INPUT_MESSAGE,
  MockRunner,
  NO_REMOTE_EXECUTOR_MESSAGE,
  fillTextParameters,
  newNodeRunId,
  runNode,
  runRequest,
  syncNodeTask,
  type RunnerArgs,
} from "./nodeRunService";
