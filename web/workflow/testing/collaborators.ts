// The workflow feature's tests that follow a record into the outputs store
// or a timeline into the timeline store connect the real ones, as the
// composition root does, for each test of the file.

import { afterEach, beforeEach } from "vitest";

import { outputRecords } from "../../outputs";
import { timelineAccess } from "../../timeline";
import { connectWorkflowPorts } from "../ports";

export function connectWorkflowCollaboratorsPerTest(): void {
  let disconnect: () => void = () => undefined;
  beforeEach(() => {
    disconnect = connectWorkflowPorts({ outputs: outputRecords(), timeline: timelineAccess() });
  });
  afterEach(() => disconnect());
}
