import { WorkspacePanel } from "../../shell";
import { WorkflowActionsMenu } from "./WorkflowActionsMenu";
import { WorkflowCanvas } from "./WorkflowCanvas";

/** The Workflow Graph panel: one per workflow tab, always showing the active graph. */
export function WorkflowPanel() {
  return (
    <WorkspacePanel className="workflow-panel">
      <WorkflowActionsMenu />
      <WorkflowCanvas />
    </WorkspacePanel>
  );
}
