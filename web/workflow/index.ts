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
