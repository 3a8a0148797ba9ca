// The records and small stores that more than one feature reads: the active
// workflow's path, output records, run records and the run hand-off, the
// graph's node and wire records, the drag payloads between panels, and the
// news of files stored into a workflow. It sits below every feature, so that
// none reaches into another for them.

export * from "./activeWorkflowPath";
export { useActiveWorkflowPath } from "./useActiveWorkflowPath";
export type { OutputAsset } from "./outputAsset";
export { type OutputRecords, UNCONNECTED_OUTPUT_RECORDS } from "./outputRecords";
export type { ClipSource } from "./clipSource";
export type * from "./graph";
export * from "./graphDrag";
export * from "./timelineDrag";
export * from "./runs/types";
export * from "./runs/clock";
export * from "./runs/outputTiming";
export { taskTimingMetadata, type TaskTimingFields } from "./runs/taskTiming";
export type * from "./runs/runTarget";
export { createPorts, type Ports } from "./ports";
export { createListeners, type Listeners } from "./listeners";
export * from "./projectOutputWrites";
