// The active workflow's graph: its nodes and wires as the canvas shows them,
// the selection and the workflow's own defaults. Every editing gesture is one
// action here; each replaces the state as a whole and keeps the output nodes'
// previews in step. Runs are started and followed by the run flow; the store
// only prepares them and applies their updates. Each group of actions is a
// slice of its own (graphSlices/); the store puts them together.

import { create } from "zustand";

import type { GraphNode } from "../model";
import { clipboardSlice } from "./graphSlices/clipboard";
import { nodeEditsSlice } from "./graphSlices/nodeEdits";
import { runsSlice } from "./graphSlices/runs";
import { selectionSlice } from "./graphSlices/selection";
import type { WorkflowGraphState } from "./graphSlices/state";
import { storedGraphSlice } from "./graphSlices/storedGraph";
import { wiringSlice } from "./graphSlices/wiring";

export { clearNodeClipboard } from "./graphSlices/clipboard";
export { RUN_ALL_STAGGER_MS } from "./graphSlices/runs";
export type { GraphPort, InputNodeOptions, NodeSize, WorkflowGraphState } from "./graphSlices/state";

export const useWorkflowGraphStore = create<WorkflowGraphState>()((...store) => ({
  nodes: [],
  edges: [],
  selectedNodeId: null,
  workflowDefaults: {},
  ...nodeEditsSlice(...store),
  ...selectionSlice(...store),
  ...wiringSlice(...store),
  ...clipboardSlice(...store),
  ...storedGraphSlice(...store),
  ...runsSlice(...store),
}));

/** The node the Inspector shows, or null. */
export function useSelectedNode(): GraphNode | null {
  return useWorkflowGraphStore((state) => state.nodes.find((node) => node.id === state.selectedNodeId) ?? null);
}
