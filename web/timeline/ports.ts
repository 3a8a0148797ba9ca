// What the timeline does beyond its own store: selecting clips drops the
// canvas's node selection and the Outputs panel's, and a dropped output is
// read from and copied into the output records. The composition root
// connects them.

import { createPorts, type OutputRecords, UNCONNECTED_OUTPUT_RECORDS } from "../model";

export interface TimelinePorts {
  clearGraphSelection(): void;
  outputs: OutputRecords;
}

export const timelinePorts = createPorts<TimelinePorts>({
  clearGraphSelection: () => undefined,
  outputs: UNCONNECTED_OUTPUT_RECORDS,
});

export const timelineOutputs = (): OutputRecords => timelinePorts.current().outputs;

export const connectTimelinePorts = timelinePorts.connect;
