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
export { CLIPBOARD_MEDIA_UNAVAILABLE, PASTE_MARGIN, type NodeClipboard, type PasteArea } from "./graphClipboard";
export {
  RUN_ALL_STAGGER_MS,
  clearNodeClipboard,
  useSelectedNode,
  useWorkflowGraphStore,
  type GraphPort,
  type InputNodeOptions,
  type NodeSize,
  type WorkflowGraphState,
} from "./graphStore";
export {
  connectNodeRunFlow,
  nodeRunFlow,
  type NodeRunFlow,
  type RunCallbacks,
  type RunLogTimes,
  type RunLogUpdate,
  type RunTarget,
} from "./runFlow";
export { clearGraphSelection, selectGraphNode } from "./graphSelection";
export * from "./openWorkflows";
export * from "./graphDrag";
export { FilesPanel } from "./FilesPanel";
