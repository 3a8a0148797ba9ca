// What generation does beyond its own stores: a Task Log row leads back to
// its node on the canvas, and a finished run's results go to the outputs.
// The composition root connects them.

import { createPorts } from "../model";
import type { RunResults } from "../outputs";

export const OUTPUTS_NOT_CONNECTED = "No outputs service is connected to take the run's results.";

export interface GenerationPorts {
  /** Selects the node of the open graph; false when the graph has no such node. */
  selectGraphNode(nodeId: string): boolean;
  /** Where a finished run's results and its timing go. */
  outputs: RunResults;
}

// Without the outputs a finished run has nowhere to put its results: it fails
// rather than seeming to finish with nothing stored.
const detachedOutputs: RunResults = {
  recordRunResult: () => Promise.reject(new Error(OUTPUTS_NOT_CONNECTED)),
  recordRunTiming: () => Promise.resolve(false),
};

export const generationPorts = createPorts<GenerationPorts>({ selectGraphNode: () => false, outputs: detachedOutputs });

export const connectGenerationPorts = generationPorts.connect;
