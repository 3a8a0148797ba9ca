// The `.zvw` workflow document: building, validating and reading it.

export { workflowFolderOf, workflowOutputsFolder } from "../../bridge";
export { buildWorkflowDocument, workflowDocumentText, type BuildWorkflowDocumentOptions } from "./build";
export {
  UNPARSABLE_GRAPH_MESSAGE,
  UNSUPPORTED_DOCUMENT_MESSAGE,
  UNSUPPORTED_GRAPH_MESSAGE,
  parseWorkflowDocument,
  parseWorkflowGraph,
  restoreWorkflowNode,
  type ParsedWorkflowDocument,
  type ParsedWorkflowGraph,
} from "./parse";
export { relocateAssetPaths } from "./relocate";
export { serializeWorkflowGraph, serializeWorkflowNode } from "./serialize";
export { parseDocumentTimeline } from "./timeline";
export * from "./types";
export {
  MISSING_ASSET_RECORD_MESSAGE,
  NOT_OWNED_MESSAGE,
  NO_LOCAL_FILE_MESSAGE,
  isStoredMediaPath,
  validateWorkflowDocument,
} from "./validate";
