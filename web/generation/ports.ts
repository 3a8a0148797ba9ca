// What generation does beyond its own stores: a Task Log row leads back to
// its node on the canvas, a run reads the output records it binds and adds
// the ones it makes, and a finished run's results go to the outputs. The
// composition root connects them.

import { createPorts, type OutputRecords, UNCONNECTED_OUTPUT_RECORDS } from "../model";
import type { RunResults } from "../outputs";

export const OUTPUTS_NOT_CONNECTED = "No outputs service is connected to take the run's results.";

export interface GenerationPorts {
  /** Selects the node of the open graph; false when the graph has no such node. */
  selectGraphNode(nodeId: string): boolean;
  outputs: OutputRecords;
  /** Where a finished run's results and its timing go. */
  results: RunResults;
}

// Without the outputs a finished run has nowhere to put its results: it fails
// rather than seeming to finish with nothing stored.
const detachedResults: RunResults = {
  recordRunResult: () => Promise.reject(new Error(OUTPUTS_NOT_CONNECTED)),
  recordRunTiming: () => Promise.resolve(false),
};

export const generationPorts = createPorts<GenerationPorts>({
  selectGraphNode: () => false,
  outputs: UNCONNECTED_OUTPUT_RECORDS,
  results: detachedResults,
});

export const generationOutputs = (): OutputRecords => generationPorts.current().outputs;

export const connectGenerationPorts = generationPorts.connect;
