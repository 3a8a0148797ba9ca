// A Task Log row leads back to where its run came from.

import { generationPorts } from "../ports";
import type { TaskLogRow } from "./taskLogRows";

/** Selects the row's node, and its output with it; a node no longer in the open graph leaves the selection alone. */
export function selectTaskLogRow(row: TaskLogRow): void {
  const nodeId = row.entry.nodeId;
  if (nodeId === undefined || !generationPorts.current().selectGraphNode(nodeId)) return;
  if (row.output !== undefined) generationPorts.current().outputs.select(row.output.id, row.output);
}
