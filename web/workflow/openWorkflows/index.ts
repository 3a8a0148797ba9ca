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
  switchWorkflow,
} from "./controller";
export {
  draftWorkflowPath,
  emptyWorkflowGraph,
  mergeInactiveWorkflowUpdate,
  openWorkflowRecord,
  titleFromWorkflowFile,
} from "./records";
export { PROJECT_WORKFLOW_OPEN_EVENT, listenForOpenWorkflowEvents, openWorkflowsService, openWorkflowsSession } from "./service";
