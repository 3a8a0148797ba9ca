// The Workflow menu's commands are operations on open workflows, owned by
// the workflow subsystem, which registers them here. A command without an
// operation only shows its status text, as every command does on request.

export type WorkflowCommandId = "workflow.new" | "workflow.open" | "workflow.save" | "workflow.export";

export type WorkflowOperation = () => void | Promise<void>;

export interface WorkflowOperations {
  /** "workflow.new" */
  newWorkflowTab?: WorkflowOperation;
  /** "workflow.open" */
  openWorkflowFromDisk?: WorkflowOperation;
  /** "workflow.save" */
  saveActiveWorkflow?: WorkflowOperation;
  /** "workflow.export" */
  saveActiveWorkflowAs?: WorkflowOperation;
}

const OPERATION_OF: Readonly<Record<WorkflowCommandId, keyof WorkflowOperations>> = {
  "workflow.new": "newWorkflowTab",
  "workflow.open": "openWorkflowFromDisk",
  "workflow.save": "saveActiveWorkflow",
  "workflow.export": "saveActiveWorkflowAs",
};

let operations: WorkflowOperations = {};

/** Registers (or, with an empty object, removes) the workflow operations. */
export function registerWorkflowOperations(next: WorkflowOperations): void {
  operations = { ...next };
}

export function workflowOperationFor(id: WorkflowCommandId): WorkflowOperation | undefined {
  return operations[OPERATION_OF[id]];
}
