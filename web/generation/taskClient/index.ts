// The task service client: sends task plans, follows tasks to their end, and
// turns every failure into a coded error with a message for people.

export {
  MAX_POLLS,
  MAX_TRANSIENT_FAILURES,
  POLL_INTERVAL_MS,
  PROVIDER_FIRST_WAIT_MS,
  ZUVI_FIRST_WAIT_MS,
  createTaskClient,
  runTaskPlan,
  syncRemoteTask,
  type RemoteTaskStatus,
  type RunnableTaskPlan,
  type TaskClient,
  type TaskClock,
  type TaskPlanRequest,
  type TaskProgress,
  type TaskRunOptions,
} from "./client";
export {
  TASK_ERROR_CODES,
  TASK_ERROR_MESSAGES,
  TaskRunError,
  classifyTaskError,
  toTaskRunError,
  validTaskErrorCode,
  type TaskErrorCode,
  type ToTaskRunErrorOptions,
} from "./errors";
export { estimateRemoteProgress, mapRemoteStatus, type RemoteRunStatus } from "./status";
