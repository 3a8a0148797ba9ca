// What the feature folders may use of the studio shell. The plug-in points
// (the services object and the panel registry) are not here: only the
// composition root fills them.

export * from "./api";
export { creditsOf, useAuthStore, type AuthState, type StudioUser } from "./auth";
export * from "./contextMenu";
export * from "./shortcuts";
export * from "./settings/settingsStore";
export {
  ACTIVE_WORKFLOW_PATH_KEY,
  INITIAL_STATUS_MESSAGE,
  SETTINGS_OPEN_EVENT,
  STATUS_MESSAGE_EVENT,
  SampleNotice,
  WORKFLOW_TITLE_KEY,
  WorkspacePanel,
  emptyLiveList,
  errorText,
  newWorkflowId,
  rememberActive,
  openSettings,
  postStatusMessage,
  reportFailure,
  setStatusLine,
  statusLineText,
  statusText,
  settingsTabIds,
  studioQueryClient,
  useLiveList,
  useModalDialog,
  useOpenWorkflowsStore,
  useStatusLineStore,
  type FfmpegService,
  type LiveList,
  type OpenWorkflow,
  type OpenWorkflowsState,
  type OutputsService,
  type PricingService,
  type RunLogEntry,
  type SettingsTabId,
  type StatusMessage,
  type StatusMessageDetail,
  type StatusText,
  type StorageService,
  type StudioOutput,
  type UpdateCheckResult,
  type UpdateInstallProgress,
  type UpdateService,
  type WorkflowOperation,
  type WorkflowService,
  type WorkspacePanelProps,
  type WorkspaceSessionService,
} from "./app";
export {
  DIALOG_FRAME_CLASSES,
  DialogFrame,
  DialogProgress,
  progressPercent,
  raisedFraction,
  type DialogFrameProps,
  type DialogProgressProps,
} from "./dialogFrame";
export { delay } from "./delay";
export { randomId } from "./randomId";
export { useTickingNow } from "./useTickingNow";
export { uniqueName } from "./uniqueName";
export {
  PANEL_IDS,
  PanelPlaceholder,
  usePanelChrome,
  type PanelChrome,
  type PanelId,
  type WorkbenchMode,
} from "./workbench";
