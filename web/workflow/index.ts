// The workflow subsystem as the studio and the other features see it: the
// graph store and its selection, node making, the open-workflows controller
// and the run flow the studio connects.

export { clearGraphSelection, selectGraphNode } from "./graphSelection";
export { useWorkflowGraphStore } from "./graphStore";
export { createNodeData, nodeTypeFor } from "./nodeTypes";
export {
  listenForOpenWorkflowEvents,
  openWorkflowsService,
  openWorkflowsSession,
  trackUnsavedWorkflowChanges,
  updateInactiveWorkflowRun,
} from "./openWorkflows/service";
export { connectWorkflowPorts } from "./ports";
export { connectNodeRunFlow, nodeRunFlow } from "./runFlow";
