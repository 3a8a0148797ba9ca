// The `.zvw` workflow document as it is stored: the graph, the output records
// it refers to and the timeline, with media paths relative to the workflow
// folder. Members are listed in the order they are written.

import type { NodeRun, OutputAsset, WorkflowDefaults } from "../../model";
import type { Timeline } from "../../timeline";

export type { WorkflowDefaults };

export const WORKFLOW_DOCUMENT_KIND = "zuvi.workflow";
export const WORKFLOW_SCHEMA_VERSION = "1.0";

/** The run as a document stores it: everything but the in-memory download progress. */
export type StoredNodeRun = Omit<NodeRun, "download">;

export interface NodeUiState {
  /** Height of the media area. */
  previewHeight?: number;
  promptHeight?: number;
  promptHidden?: boolean;
  /** The prompt width plus 22. */
  width?: number;
}

export interface WorkflowNode {
  definitionId: string;
  definitionVersion: string;
  directInputAssets?: Record<string, OutputAsset[]>;
  id: string;
  inputSource?: "outputAsset";
  note?: string;
  parameters: Record<string, unknown>;
  position: { x: number; y: number };
  run: StoredNodeRun;
  ui: NodeUiState;
  variantId: string;
}

export interface WorkflowEdge {
  id: string;
  sourceNodeId: string;
  sourcePortId: string;
  targetNodeId: string;
  targetPortId: string;
}

export interface WorkflowGraph {
  defaults: WorkflowDefaults;
  edges: WorkflowEdge[];
  nodes: WorkflowNode[];
  schemaVersion: typeof WORKFLOW_SCHEMA_VERSION;
  /** Accepted on reading, never written. */
  viewport?: unknown;
}

export interface WorkflowDocument {
  graph: WorkflowGraph;
  assets?: OutputAsset[];
  kind: typeof WORKFLOW_DOCUMENT_KIND;
  /** Time of building; never read. */
  savedAt?: string;
  schemaVersion: typeof WORKFLOW_SCHEMA_VERSION;
  timeline?: Timeline;
}
