// What the timeline does beyond its own store: selecting clips drops the
// canvas's node selection. The composition root connects it.

import { createPorts } from "../model";

export interface TimelinePorts {
  clearGraphSelection(): void;
}

export const timelinePorts = createPorts<TimelinePorts>({ clearGraphSelection: () => undefined });

export const connectTimelinePorts = timelinePorts.connect;
