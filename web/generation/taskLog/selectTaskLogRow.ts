// A Task Log row leads back to where its run came from.

import { useOutputsStore } from "../../outputs";
import { useWorkflowGraphStore } from "../../workflow";
import type { TaskLogRow } from "./taskLogRows";

/** Selects the row's node, and its output with it; a node no longer in the open graph leaves the selection alone. */
export function selectTaskLogRow(row: TaskLogRow): void {
  const graph = useWorkflowGraphStore.getState();
  const nodeId = row.entry.nodeId;
  if (nodeId === undefined || !graph.nodes.some((node) => node.id === nodeId)) return;
  graph.selectNode(nodeId);
  if (row.output !== undefined) useOutputsStore.getState().selectOutput(row.output.id, row.output);
}
