// The canvas's changes to nodes and wires, and the gestures that make, move
// and take away wires; the output nodes' previews follow every change.

import type { GraphEdge } from "../../model";
import { connectEdge, reconnectEdge, refreshOutputPreviews, removeSelectedIn } from "../graphEdits";
import { pruneInvalidEdges, resolveConnection } from "../nodeTypes";
import { commitEdit, currentOutputs, modelOf, type GraphSlice, type WiringActions } from "./state";

export const wiringSlice: GraphSlice<WiringActions> = (set, get) => {
  /** The edges without those given; output previews follow. */
  const removeEdgesWhere = (remove: (edge: GraphEdge) => boolean): void => {
    const { nodes, edges } = get();
    const kept = edges.filter((edge) => !remove(edge));
    set({ edges: kept, nodes: refreshOutputPreviews(nodes, kept, currentOutputs()) });
  };

  return {
    onNodesChange: (changes) => {
      const state = get();
      const nodes = changes.applyTo(state.nodes);
      const edges = pruneInvalidEdges(nodes, state.edges);
      const selecting = changes.toArray().find((change) => change.type === "select" && change.selected);
      const candidate = selecting?.id ?? state.selectedNodeId;
      const selectedNodeId = nodes.some((node) => node.id === candidate && node.selected)
        ? candidate
        : (nodes.find((node) => node.selected)?.id ?? null);
      set({ nodes: refreshOutputPreviews(nodes, edges, currentOutputs()), edges, selectedNodeId });
    },

    onEdgesChange: (changes) => {
      const { nodes, edges } = get();
      const changed = pruneInvalidEdges(nodes, changes.applyTo(edges));
      set({ edges: changed, nodes: refreshOutputPreviews(nodes, changed, currentOutputs()) });
    },

    onConnect: (connection) => commitEdit(set, get, connectEdge(modelOf(get()), connection, currentOutputs())),

    onReconnect: (oldEdge, connection) => commitEdit(set, get, reconnectEdge(modelOf(get()), oldEdge, connection, currentOutputs())),

    reassignOutgoingEdges: (from, to) => {
      const { nodes, edges } = get();
      const moved = edges.map((edge) => {
        if (edge.source !== from.nodeId || edge.sourceHandle !== from.handleId) return edge;
        const proposed = { source: to.nodeId, sourceHandle: to.handleId, target: edge.target, targetHandle: edge.targetHandle };
        const resolved = resolveConnection(nodes, edges, proposed);
        if (!resolved || resolved.target !== edge.target || resolved.targetHandle !== edge.targetHandle) return edge;
        return { ...edge, source: resolved.source, sourceHandle: resolved.sourceHandle, reconnectable: "target" as const };
      });
      set({ edges: moved, nodes: refreshOutputPreviews(nodes, moved, currentOutputs()) });
    },

    removeEdge: (edgeId) => removeEdgesWhere((edge) => edge.id === edgeId),

    removeOutgoingEdges: (port) =>
      removeEdgesWhere((edge) => edge.source === port.nodeId && edge.sourceHandle === port.handleId),

    removeSelectedElements: () => {
      const removed = removeSelectedIn(modelOf(get()), currentOutputs());
      if (!removed) return false;
      commitEdit(set, get, removed);
      return true;
    },
  };
};
