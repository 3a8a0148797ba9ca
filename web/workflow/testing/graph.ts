// Small graphs for tests: nodes made from the real catalogue, with readable ids.

import type { GraphEdge, GraphNode, StudioNodeData } from "../../model";
import { createNodeData, nodeTypeFor } from "../nodeTypes";

/** A node of a catalogue template, its data overridden where given. */
export function graphNode(
  id: string,
  templateType: string,
  data: Partial<StudioNodeData> = {},
  position = { x: 0, y: 0 },
): GraphNode {
  const nodeType = nodeTypeFor(templateType);
  if (!nodeType) throw new Error(`No node type ${templateType}`);
  const made = createNodeData(nodeType, position);
  return { ...made, id, data: { ...made.data, ...data } };
}

export function graphEdge(id: string, source: string, sourceHandle: string, target: string, targetHandle: string): GraphEdge {
  return { id, source, sourceHandle, target, targetHandle, animated: true, reconnectable: "target" };
}
