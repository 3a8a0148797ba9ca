// The graph in and out of its stored form.

import { parseWorkflowGraph, serializeWorkflowGraph } from "../document";
import { refreshOutputPreviews } from "../graphEdits";
import { pruneInvalidEdges } from "../nodeTypes";
import { currentOutputs, type DocumentActions, type GraphSlice } from "./state";

export const storedGraphSlice: GraphSlice<DocumentActions> = (set, get) => ({
  exportWorkflowGraph: () => {
    const { nodes, edges, workflowDefaults } = get();
    return serializeWorkflowGraph(nodes, edges, undefined, workflowDefaults);
  },

  loadWorkflowGraph: (input) => {
    try {
      const parsed = parseWorkflowGraph(input);
      const nodes = parsed.nodes.map((node) => ({ ...node, selected: false }));
      const edges = pruneInvalidEdges(
        nodes,
        parsed.edges.map((edge) => ({ ...edge, selected: false })),
      );
      set({
        nodes: refreshOutputPreviews(nodes, edges, currentOutputs()),
        edges,
        selectedNodeId: nodes[0]?.id ?? null,
        workflowDefaults: parsed.defaults,
      });
      return true;
    } catch (error) {
      console.error("[Workflow] Failed to load workflow graph", error);
      return false;
    }
  },
});
