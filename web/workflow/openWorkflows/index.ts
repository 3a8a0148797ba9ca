export {
  WORKFLOW_FILES_QUERY_KEY,
  applyRestoredSession,
  closeWorkflowTab,
  collectOpenWorkflows,
  newWorkflowTab,
  openWorkflowFile,
  openWorkflowFromDialog,
  prepareActiveWorkflowFolder,
  reopenLastWorkflow,
  saveActiveWorkflow,
  saveActiveWorkflowAs,
  saveWorkflowTab,
  switchWorkflow,
  workflowHasUnsavedChanges,
} from "./controller";
export { hasUnsavedChanges, workflowDigest } from "./changes";
export {
  draftWorkflowPath,
  emptyWorkflowGraph,
  mergeInactiveWorkflowUpdate,
  openWorkflowRecord,
  titleFromWorkflowFile,
} from "./records";
export {
  PROJECT_WORKFLOW_OPEN_EVENT,
  listenForOpenWorkflowEvents,
  openWorkflowsService,
  openWorkflowsSession,
  trackUnsavedWorkflowChanges,
} from "./service";
