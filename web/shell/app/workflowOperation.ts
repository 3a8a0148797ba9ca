import { errorText, setStatusLine } from "./statusLineStore";
import type { WorkflowOperation } from "./studioServices";

/** Runs a workflow operation and shows its failure, thrown or rejected, on the status line. */
export function runWorkflowOperation(operation: WorkflowOperation): void {
  const report = (error: unknown) => setStatusLine(errorText(error));
  try {
    void Promise.resolve(operation()).catch(report);
  } catch (error) {
    report(error);
  }
}
