export { taskTimingMetadata, type TaskTimingFields } from "./taskTiming";
