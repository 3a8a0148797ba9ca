export { AppShell, BOOT_MIN_MS, WORKER_STATUS_POLL_MS, WORKER_STATUS_QUERY_KEY, WORKSPACE_LOADING_MIN_MS } from "./AppShell";
export type { AppShellProps, ShellScreen } from "./AppShell";
export { AccountArea, formatCredits } from "./AccountArea";
export type { AccountAreaProps, AccountUser } from "./AccountArea";
export { STUDIO_FRAME_COMPONENTS } from "./frameComponents";
export type { StudioFrameComponents } from "./frameComponents";
export { LoadingScreen } from "./LoadingScreen";
export type { LoadingScreenProps } from "./LoadingScreen";
export {
  ACTIVE_WORKFLOW_PATH_KEY,
  WORKFLOW_TITLE_KEY,
  newWorkflowId,
  rememberActive,
  useOpenWorkflowsStore,
} from "./openWorkflowsStore";
export type { OpenWorkflow, OpenWorkflowsState } from "./openWorkflowsStore";
export { createStudioQueryClient, studioQueryClient } from "./queryClient";
export { emptyLiveList, useLiveList } from "./liveList";
export type { LiveList } from "./liveList";
export { defaultStudioServices, keptOutputs, shellWorkspaceSession } from "./defaultStudioServices";
export { runWorkflowOperation } from "./workflowOperation";
export type {
  FfmpegService,
  OutputsService,
  PricingService,
  RunLogEntry,
  StorageService,
  StudioOutput,
  StudioServices,
  UpdateCheckResult,
  UpdateInstallProgress,
  UpdateService,
  WorkflowOperation,
  WorkflowService,
  WorkspaceSessionService,
} from "./studioServices";
export { serviceState } from "./serviceState";
export type { ServiceState, ServiceStateName } from "./serviceState";
export {
  INITIAL_STATUS_MESSAGE,
  errorText,
  reportFailure,
  setStatusLine,
  statusLineText,
  statusText,
  useStatusLineStore,
} from "./statusLineStore";
export type { StatusMessage, StatusText, StatusValue } from "./statusLineStore";
export { applicationRun, createStudioRun } from "./studioRun";
export type { StudioRun } from "./studioRun";
export { runUpdateAction, runUpdateCheck, useUpdateStateStore } from "./updateStateStore";
export type { UpdateState, UpdateStatus } from "./updateStateStore";
export { useModalDialog } from "./useModalDialog";
export { SampleNotice } from "./SampleNotice";
export { WorkspacePanel } from "./WorkspacePanel";
export type { WorkspacePanelProps } from "./WorkspacePanel";
export {
  SETTINGS_OPEN_EVENT,
  STATUS_MESSAGE_EVENT,
  openSettings,
  postStatusMessage,
  settingsTabIds,
} from "./windowEvents";
export type { SettingsTabId, StatusMessageDetail } from "./windowEvents";
