// The run log and the two panels that read out runs and log lines.

export {
  TASK_LOG_LIMIT,
  executorSummary,
  formatRunDuration,
  logRunStart,
  logRunUpdate,
  taskLogEntry,
  taskLogLiveList,
  useTaskLogStore,
  type TaskLogEntry,
  type TaskLogStore,
  type TaskLogUpdate,
} from "./taskLogStore";
export { LogsPanel } from "./LogsPanel";
export { TaskLogPanel } from "./TaskLogPanel";
export { outputRemoteUrl, taskLogRow, type TaskLogRow, type TaskLogRowContext } from "./taskLogRows";
