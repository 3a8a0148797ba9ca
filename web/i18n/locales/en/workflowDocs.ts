export const workflowDocs = {
  waitForTasks: "Wait for this workflow's tasks to finish before saving a separate copy.",
  imported: "Imported Workflow",
  untitled: "Untitled Workflow",
  missingDirectory: "Missing workflow directory.",
};
