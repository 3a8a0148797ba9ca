export { restoreWorkspaceSession } from "./restoreSession";
export { createBoundedDebounce, type BoundedDebounce, type BoundedDebounceTimes } from "./boundedDebounce";
export { SESSION_WRITE_DEBOUNCE_MS, SESSION_WRITE_MAX_WAIT_MS, createSessionWriter } from "./sessionWriter";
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
export { CACHE_LIMIT_MAX_GB, CACHE_LIMIT_MIN_GB, CACHE_LIMIT_STEP_GB, readCacheLimit } from "./cacheLimit";
export { createLowDiskWarnings, isDiskSpaceLowError, isWorkflowDiskLow, type LowDiskWarnings } from "./lowDiskWarning";
export { STORAGE_SETTINGS_FRESH_MS, STORAGE_SETTINGS_QUERY_KEY, useStorageSettingsQuery } from "./storageSettingsQuery";
export { StorageTab, type StorageSectionProps, type StorageTabProps } from "./StorageTab";
