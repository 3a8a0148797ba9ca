export { SESSION_WRITE_DEBOUNCE_MS, createSessionWriter } from "./sessionWriter";
export type { SessionWriter } from "./sessionWriter";
export {
  SESSION_ASSET_KINDS,
  WORKSPACE_SESSION_KIND,
  WORKSPACE_SESSION_SCHEMA_VERSION,
  collectSessionAssets,
  encodeWorkspaceSession,
  hasWorkflowGraphShape,
  loadWorkspaceSession,
  parseWorkspaceSession,
  referencedAssetIds,
} from "./workspaceSession";
export type {
  ParseWorkspaceSessionOptions,
  SessionAsset,
  SessionAssetKind,
  SessionAssetLike,
  SessionGraphLike,
  SessionNodeLike,
  SessionTimeline,
  SessionWorkflow,
  SessionWorkflowLike,
  WorkspaceSession,
} from "./workspaceSession";
