// What the workflow feature reads and writes beyond its own stores: the
// output records its nodes show and its documents carry, and the timeline
// that travels with each workflow. The composition root connects them.

import { createPorts, type OutputRecords, UNCONNECTED_OUTPUT_RECORDS } from "../model";
import { type TimelineAccess, UNCONNECTED_TIMELINE } from "../timeline";

export interface WorkflowPorts {
  outputs: OutputRecords;
  timeline: TimelineAccess;
}

export const workflowPorts = createPorts<WorkflowPorts>({ outputs: UNCONNECTED_OUTPUT_RECORDS, timeline: UNCONNECTED_TIMELINE });

export const connectWorkflowPorts = workflowPorts.connect;

export const workflowOutputs = (): OutputRecords => workflowPorts.current().outputs;
export const workflowTimeline = (): TimelineAccess => workflowPorts.current().timeline;
