// What the workflow hands a runner when it starts a node run, and how the
// runner reports back: the workflow owns the graph, the runner only reads it.

import type { GraphEdge, GraphNode } from "../graph";
import type { RunUpdate } from "./types";

/** A workflow's own default format; each member overrides the studio setting of the same role. */
export interface WorkflowDefaults {
  aspectRatio?: string;
  resolution?: string;
}

/** What a run is started on: the workflow's graph and where the workflow lives. */
export interface RunTarget {
  edges: GraphEdge[];
  node: GraphNode;
  nodes: GraphNode[];
  /** Storage path of the workflow; absent when it has none. */
  workflowPath: string | null;
  workflowDefaults: WorkflowDefaults;
}

export interface RunCallbacks {
  /** Every update, in order. */
  onUpdate(update: RunUpdate): void;
  /** The final update of a successful run. */
  onComplete?(update: RunUpdate): void;
  /** The final update of a failed or cancelled run. */
  onError?(update: RunUpdate): void;
}
