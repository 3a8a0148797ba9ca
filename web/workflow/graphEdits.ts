// The graph store's edits as pure functions over the graph: state in, state
// out. The store's actions call them, so the canvas, run updates and session
// restore share one road, and they are tested without React.

import { getNodeDefinition, getNodeVariant, outputAssetsForPort, portBaseId, type OutputRecords } from "../generation";
import type { GraphConnection, GraphEdge, GraphNode, NodeRun, ResolvedConnection, WorkflowDefaults } from "../model";
import { newGraphId, pruneInvalidEdges, resolveConnection } from "./nodeTypes";
import { isPlainObject } from "./values";

export interface GraphModel {
  nodes: GraphNode[];
  edges: GraphEdge[];
  selectedNodeId: string | null;
  workflowDefaults: WorkflowDefaults;
}

const IDLE_RUN: NodeRun = { status: "idle" };

export function withData(node: GraphNode, data: Partial<GraphNode["data"]>): GraphNode {
  return { ...node, data: { ...node.data, ...data } };
}

/** Output nodes show what their feeding node made: re-read for every output node, or for those fed by one source. */
export function refreshOutputPreviews(
  nodes: readonly GraphNode[],
  edges: readonly GraphEdge[],
  outputs: OutputRecords,
  sourceNodeId?: string,
): GraphNode[] {
  return nodes.map((node) => {
    // An output node's own run (its failure to find a source included) is
    // not a preview of a source, so it is never reset by its own updates.
    if (node.data.category !== "output" || node.id === sourceNodeId) return node;
    const feeding = edges.find((edge) => edge.target === node.id);
    if (!feeding) return withData(node, { previewReady: false, run: { ...IDLE_RUN } });
    if (sourceNodeId !== undefined && feeding.source !== sourceNodeId) return node;
    const source = nodes.find((candidate) => candidate.id === feeding.source);
    if (!source) return node;
    const handle = typeof feeding.sourceHandle === "string" ? feeding.sourceHandle : undefined;
    const port = handle === undefined ? undefined : portBaseId(source.data.templateType, handle);
    const run = source.data.run;
    const ids = outputAssetsForPort(run?.outputAssetIds, run?.outputAssetPorts, port, outputs);
    // A source that runs again keeps its output nodes on their last result.
    if (!source.data.previewReady || ids.length === 0) return node;
    const preview: NodeRun = {
      outputAssetIds: ids,
      progress: 100,
      status: "completed",
      taskId: `preview-output-${node.id}-${feeding.id}`,
    };
    const previewSourcePortId = port || handle;
    if (previewSourcePortId) preview.previewSourcePortId = previewSourcePortId;
    return withData(node, { previewReady: true, run: preview });
  });
}

/** The node without the media placed directly on one port. */
export function withoutDirectInput(node: GraphNode, portId: string): GraphNode {
  const current = node.data.directInputAssets;
  if (!current || !Object.hasOwn(current, portId)) return node;
  const rest = { ...current };
  delete rest[portId];
  const data = { ...node.data };
  if (Object.keys(rest).length > 0) data.directInputAssets = rest;
  else delete data.directInputAssets;
  return { ...node, data };
}

function wire(connection: ResolvedConnection, id: string): GraphEdge {
  return { ...connection, id, animated: true, reconnectable: "target" };
}

const sameEnds = (edge: GraphEdge, connection: ResolvedConnection): boolean =>
  edge.source === connection.source &&
  edge.sourceHandle === connection.sourceHandle &&
  edge.target === connection.target &&
  edge.targetHandle === connection.targetHandle;

const intoPort = (edge: GraphEdge, connection: ResolvedConnection): boolean =>
  edge.target === connection.target && edge.targetHandle === connection.targetHandle;

/** A new wire: it replaces whatever fed that input, wire or direct media. */
export function connectEdge(model: GraphModel, connection: GraphConnection, outputs: OutputRecords): GraphModel {
  const resolved = resolveConnection(model.nodes, model.edges, connection);
  if (!resolved) return model;
  const existing = model.edges.find((edge) => sameEnds(edge, resolved));
  const edges = [...model.edges.filter((edge) => !intoPort(edge, resolved)), existing ?? wire(resolved, newGraphId())];
  const nodes = model.nodes.map((node) => (node.id === resolved.target ? withoutDirectInput(node, resolved.targetHandle) : node));
  return { ...model, nodes: refreshOutputPreviews(nodes, edges, outputs, resolved.source), edges };
}

/** A wire's target end moved to another input; a refused move leaves the wire where it was. */
export function reconnectEdge(
  model: GraphModel,
  oldEdge: GraphEdge,
  connection: GraphConnection,
  outputs: OutputRecords,
): GraphModel {
  const resolved = resolveConnection(model.nodes, model.edges, connection);
  if (!resolved) return model;
  const edges = [
    ...model.edges.filter((edge) => edge.id !== oldEdge.id && !intoPort(edge, resolved)),
    wire(resolved, oldEdge.id),
  ];
  const nodes = model.nodes.map((node) => (node.id === resolved.target ? withoutDirectInput(node, resolved.targetHandle) : node));
  return { ...model, nodes: refreshOutputPreviews(nodes, edges, outputs, resolved.source), edges };
}

const deselectedEdges = (edges: readonly GraphEdge[]): GraphEdge[] =>
  edges.map((edge) => (edge.selected ? { ...edge, selected: false } : edge));

const withSelection = (nodes: readonly GraphNode[], selected: ReadonlySet<string>): GraphNode[] =>
  nodes.map((node) => (Boolean(node.selected) === selected.has(node.id) ? node : { ...node, selected: selected.has(node.id) }));

/** A click on a node: it alone, or toggled in the selection when additive. */
export function selectNodeIn(
  model: GraphModel,
  nodeId: string,
  additive = false,
  baseSelection?: readonly string[],
): GraphModel {
  if (!model.nodes.some((node) => node.id === nodeId)) return model;
  if (!additive) {
    return { ...model, nodes: withSelection(model.nodes, new Set([nodeId])), edges: deselectedEdges(model.edges), selectedNodeId: nodeId };
  }
  const selected = new Set(baseSelection ?? model.nodes.filter((node) => node.selected).map((node) => node.id));
  const added = !selected.has(nodeId);
  if (added) selected.add(nodeId);
  else selected.delete(nodeId);
  const nodes = withSelection(model.nodes, selected);
  const selectedNodeId = added ? nodeId : (nodes.find((node) => node.selected)?.id ?? null);
  return { ...model, nodes, edges: deselectedEdges(model.edges), selectedNodeId };
}

export function clearSelectionIn(model: GraphModel): GraphModel {
  return { ...model, nodes: withSelection(model.nodes, new Set()), edges: deselectedEdges(model.edges), selectedNodeId: null };
}

/** The selected edges and nodes gone, with every wire of a removed node; nothing selected, nothing changes. */
export function removeSelectedIn(model: GraphModel, outputs: OutputRecords): GraphModel | undefined {
  const removedNodes = new Set(model.nodes.filter((node) => node.selected).map((node) => node.id));
  const removedEdges = model.edges.filter((edge) => edge.selected);
  if (removedNodes.size === 0 && removedEdges.length === 0) return undefined;
  const nodes = model.nodes.filter((node) => !removedNodes.has(node.id));
  const edges = model.edges.filter(
    (edge) => !edge.selected && !removedNodes.has(edge.source) && !removedNodes.has(edge.target),
  );
  const selectedNodeId =
    model.selectedNodeId !== null && removedNodes.has(model.selectedNodeId) ? (nodes[0]?.id ?? null) : model.selectedNodeId;
  return { ...model, nodes: refreshOutputPreviews(nodes, edges, outputs), edges, selectedNodeId };
}

/**
 * Another variant for a node: the values it has stay, missing ones come from
 * the definition and the variant (the format roles excepted, which follow
 * the workflow's defaults), and wires into ports the variant does not use go.
 */
export function changeVariantIn(model: GraphModel, nodeId: string, variantId: string, outputs: OutputRecords): GraphModel {
  const node = model.nodes.find((candidate) => candidate.id === nodeId);
  const definitionId = node?.data.definitionId;
  const definition = definitionId === undefined ? undefined : getNodeDefinition(definitionId);
  const variant = definitionId === undefined ? undefined : getNodeVariant(definitionId, variantId);
  if (!node || !definition || !variant) return model;

  const parameters: Record<string, unknown> = isPlainObject(node.data.parameters) ? { ...node.data.parameters } : {};
  const formatKeys = new Set(
    definition.parameters
      .filter((parameter) => parameter.role === "aspectRatio" || parameter.role === "resolution")
      .map((parameter) => parameter.key),
  );
  for (const parameter of definition.parameters) {
    if (formatKeys.has(parameter.key) || parameter.defaultValue === undefined) continue;
    if (!Object.hasOwn(parameters, parameter.key)) parameters[parameter.key] = parameter.defaultValue;
  }
  for (const [key, value] of Object.entries(variant.defaults ?? {})) {
    if (!Object.hasOwn(parameters, key) && !formatKeys.has(key)) parameters[key] = value;
  }

  const nodes = model.nodes.map((candidate) => (candidate.id === nodeId ? withData(candidate, { parameters, variantId }) : candidate));
  const compatible = variant.compatibility?.compatiblePortIds ?? [];
  const kept =
    compatible.length === 0
      ? model.edges
      : model.edges.filter(
          (edge) =>
            edge.target !== nodeId ||
            typeof edge.targetHandle !== "string" ||
            compatible.includes(portBaseId(node.data.templateType, edge.targetHandle)),
        );
  const edges = pruneInvalidEdges(nodes, kept);
  return { ...model, nodes: refreshOutputPreviews(nodes, edges, outputs), edges };
}
