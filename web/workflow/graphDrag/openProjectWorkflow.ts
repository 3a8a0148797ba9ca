// The Files panel asks the studio to open a workflow document through a window
// event, so that it needs no handle on the open-workflows controller.

import { PROJECT_WORKFLOW_OPEN_EVENT } from "../openWorkflows/service";

export interface ProjectWorkflowOpenDetail {
  path: string;
  name: string;
}

export function openProjectWorkflow(detail: ProjectWorkflowOpenDetail): void {
  window.dispatchEvent(new CustomEvent<ProjectWorkflowOpenDetail>(PROJECT_WORKFLOW_OPEN_EVENT, { detail }));
}
