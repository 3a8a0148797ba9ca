// What the outputs do beyond their own store: selecting an output in the
// panel drops the timeline's clip selection, so that the Inspector shows the
// output. The composition root connects it.

import { createPorts } from "../model";

export interface OutputsPorts {
  clearClipSelection(): void;
}

export const outputsPorts = createPorts<OutputsPorts>({ clearClipSelection: () => undefined });

export const connectOutputsPorts = outputsPorts.connect;
