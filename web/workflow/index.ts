export {
  ACTIVE_WORKFLOW_STORAGE_PATH_CHANGED_EVENT,
  getActiveWorkflowPath,
  onActiveWorkflowPathChange,
  resolveActiveWorkflowPath,
  setActiveWorkflowPath,
  setActiveWorkflowPathProvider,
  type ActiveWorkflowPathChangeDetail,
  type ActiveWorkflowPathListener,
  type ActiveWorkflowPathProvider,
} from "./activeWorkflowPath";
export * from "./document";
export {
  DEFAULT_MEDIA_HEIGHT,
  DEFAULT_PROMPT_HEIGHT,
  DEFAULT_PROMPT_WIDTH,
  applyVariant,
  createNodeData,
  isValidConnection,
  newGraphId,
  nodeTypeFor,
  nodeTypeForVariant,
  normalizeNodeData,
  pruneInvalidEdges,
  resolveConnection,
  variantOf,
  variantParameters,
  visibleInputPorts,
} from "./nodeTypes";
export type { GraphConnection, GraphEdge, GraphNode, ResolvedConnection, StudioNodeData } from "./types";
