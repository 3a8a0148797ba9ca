// What generation does beyond its own stores: a Task Log row leads back to
// its node on the canvas, a run reads the output records it binds and adds
// the ones it makes, a finished run's results go to the outputs, and a run
// reads the studio settings that gate and shape it. The composition root
// connects them.

import { createPorts, type OutputRecords, UNCONNECTED_OUTPUT_RECORDS } from "../model";
import type { RunResults } from "../outputs";
import { defaultStudioSettings, type StudioSettings } from "../shell";

export const OUTPUTS_NOT_CONNECTED = "No outputs service is connected to take the run's results.";

export interface GenerationPorts {
  /** Selects the node of the open graph; false when the graph has no such node. */
  selectGraphNode(nodeId: string): boolean;
  outputs: OutputRecords;
  /** Where a finished run's results and its timing go. */
  results: RunResults;
  /** The studio settings as they stand when a run reads them. */
  settings(): GenerationSettings;
}

/** The studio settings a run reads: which nodes may run, and the defaults a node's size takes. */
export type GenerationSettings = Pick<
  StudioSettings,
  "defaultAspectRatio" | "defaultResolution" | "enableNsfwNodes" | "enableThirdPartyModels"
>;

// Without the outputs a finished run has nowhere to put its results: it fails
// rather than seeming to finish with nothing stored.
const detachedResults: RunResults = {
  matchStoredRecords: ({ records }) => [...records],
  recordRunResult: () => Promise.reject(new Error(OUTPUTS_NOT_CONNECTED)),
  recordRunTiming: () => Promise.resolve(false),
};

export const generationPorts = createPorts<GenerationPorts>({
  selectGraphNode: () => false,
  outputs: UNCONNECTED_OUTPUT_RECORDS,
  results: detachedResults,
  // Alone, a run sees the settings of a fresh install.
  settings: defaultStudioSettings,
});

export const generationOutputs = (): OutputRecords => generationPorts.current().outputs;
export const generationSettings = (): GenerationSettings => generationPorts.current().settings();

export const connectGenerationPorts = generationPorts.connect;
