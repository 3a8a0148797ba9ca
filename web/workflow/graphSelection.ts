// The canvas's selection as the other panels drive it.

import { useWorkflowGraphStore } from "./graphStore";

/** Selects a node of the open graph; false, and no change, when the graph has no such node. */
export function selectGraphNode(nodeId: string): boolean {
  const graph = useWorkflowGraphStore.getState();
  if (!graph.nodes.some((node) => node.id === nodeId)) return false;
  graph.selectNode(nodeId);
  return true;
}

export function clearGraphSelection(): void {
  useWorkflowGraphStore.getState().clearSelection();
}
