// What generation does beyond its own stores: a Task Log row leads back to
// its node on the canvas. The composition root connects it.

import { createPorts } from "../model";

export interface GenerationPorts {
  /** Selects the node of the open graph; false when the graph has no such node. */
  selectGraphNode(nodeId: string): boolean;
}

export const generationPorts = createPorts<GenerationPorts>({ selectGraphNode: () => false });

export const connectGenerationPorts = generationPorts.connect;
