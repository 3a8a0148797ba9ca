// The workflow feature's tests that follow a record into the outputs store
// or a timeline into the timeline store connect the real ones.

import { outputRecords } from "../../outputs";
import { connectPerTest } from "../../test/connectPerTest";
import { timelineAccess } from "../../timeline";
import { connectWorkflowPorts } from "../ports";

export function connectWorkflowCollaboratorsPerTest(): void {
  connectPerTest(() => connectWorkflowPorts({ outputs: outputRecords(), timeline: timelineAccess() }));
}
