// How the graph sees the node catalogue: node types with a variant applied,
// the ports a node shows, the normalised node record, new nodes, and the
// rules for which ports may be wired together. Pure functions over the
// current nodes and edges; the graph store applies them on every change and
// the canvas asks them while a wire is dragged.

import {
  dynamicPortId,
  dynamicPortIndex,
  findNodeType,
  getNodeDefinition,
  getNodeVariant,
  isNsfwNode,
  nodeTemplateFor,
  nodeTypeForDefinition,
  nodeTypesFromTemplates,
  portBaseId,
  resolveParameters,
  variantTitleStandsAlone,
  type AcceptedSource,
  type MediaKind,
  type NodeDefinition,
  type NodeParameterView,
  type NodeType,
  type NodeTypePort,
  type NodeVariant,
} from "../generation";
import type { GraphConnection, GraphEdge, GraphNode, ResolvedConnection, StudioNodeData, WorkflowDefaults } from "../model";
import { isPlainObject } from "./values";

const SEEDANCE_DEFINITION = "zuvi.video.seedance";
const SEEDANCE_AUDIO_VERSION = "1.0.1";
const VEO3_GENERATE_DEFINITION = "zuvi.video.veo3_generate";
const VEO3_LITE_VARIANT = "veo3.1.lite.generate";

export const DEFAULT_MEDIA_HEIGHT = 156;
export const DEFAULT_PROMPT_HEIGHT = 76;
export const DEFAULT_PROMPT_WIDTH = 246;

// ---------------------------------------------------------------------------
// Node types

export function nodeTypeFor(templateType: string): NodeType | undefined {
  return findNodeType(templateType);
}

const nonEmpty = (text: string | undefined): string | undefined => (text !== undefined && text !== "" ? text : undefined);

const groupBaseId = (nodeType: NodeType, port: NodeTypePort): string =>
  portBaseId(nodeType.type, port.dynamicGroupId ?? port.id);

/** Keeps the items whose definition id is in the list; an empty or absent list keeps all. */
function onlyListed<T>(items: readonly T[], listed: readonly string[] | undefined, idOf: (item: T) => string): T[] {
  return listed === undefined || listed.length === 0 ? [...items] : items.filter((item) => listed.includes(idOf(item)));
}

/** The base node type as the chosen variant draws it: its ports, parameters, executor and title. */
export function applyVariant(
  definition: NodeDefinition,
  variant?: NodeVariant | null,
  base?: NodeType | null,
): NodeType | undefined {
  const start =
    base ??
    nodeTypeForDefinition(definition.id, variant?.id) ??
    nodeTypesFromTemplates().find((nodeType) => nodeType.definitionId === definition.id);
  if (!start) return undefined;
  if (!variant) return start;
  const compatibility = variant.compatibility;
  return {
    ...start,
    description: nonEmpty(variant.description) ?? nonEmpty(variant.agent.bestFor[0]) ?? definition.description,
    executor: variant.executor,
    inputs: onlyListed(start.inputs, compatibility?.compatiblePortIds, (port) => groupBaseId(start, port)),
    nsfw: isNsfwNode(definition, variant) || start.nsfw,
    parameters: onlyListed(start.parameters, compatibility?.compatibleParameterIds, (parameter) => parameter.key),
    styleTags: variant.capabilities.styleTags,
    title: variantTitleStandsAlone(definition) ? variant.title : `${definition.title}: ${variant.title}`,
    variantId: variant.id,
  };
}

/** The node type of a template with a variant applied; the plain one when the variant is not found. */
export function nodeTypeForVariant(templateType: string, variantId?: string | null): NodeType | undefined {
  const nodeType = nodeTypeFor(templateType);
  if (!nodeType || variantId === undefined || variantId === null) return nodeType;
  const definition = getNodeDefinition(nodeType.definitionId);
  const variant = getNodeVariant(nodeType.definitionId, variantId);
  return definition && variant ? applyVariant(definition, variant, nodeType) : nodeType;
}

/** The variant of a node type's definition: the given one, else the node type's own. */
export function variantOf(nodeType: NodeType, variantId?: string | null): NodeVariant | undefined {
  const id = variantId ?? nodeType.variantId;
  return id === undefined ? undefined : getNodeVariant(nodeType.definitionId, id);
}

/** The parameters a variant shows; all of the node type's when it names none. */
export function variantParameters(nodeType: NodeType | null | undefined, variantId?: string | null): NodeParameterView[] {
  if (!nodeType) return [];
  const keys = variantOf(nodeType, variantId)?.compatibility?.compatibleParameterIds;
  return onlyListed(nodeType.parameters, keys, (parameter) => parameter.key);
}

/** The ports of one dynamic group as the node shows them: every connected one, and one free spare. */
function dynamicGroupPorts(
  nodeType: NodeType,
  groupId: string,
  occupied: readonly string[],
  variant: NodeVariant | undefined,
): NodeTypePort[] {
  const groupPorts = nodeType.inputs.filter((port) => port.dynamicGroupId === groupId);
  const model = groupPorts[0];
  if (!model) return [];
  const limits: Readonly<Record<string, number | undefined>> | undefined = variant?.compatibility?.dynamicInputLimits;
  const limit = Math.max(1, limits?.[portBaseId(nodeType.type, groupId)] ?? model.maxDynamicPorts ?? groupPorts.length);
  const connected = new Set(
    occupied
      .map((id) => dynamicPortIndex(groupId, id))
      .filter((index): index is number => index !== undefined && index >= 1 && index <= limit),
  );
  let count = Math.min(limit, Math.max(groupPorts.length, ...connected, 0));
  const allConnected = Array.from({ length: count }, (_, offset) => offset + 1).every((index) => connected.has(index));
  if (allConnected && count < limit) count += 1;
  return Array.from({ length: count }, (_, offset) => {
    const index = offset + 1;
    const own = groupPorts.find((port) => port.dynamicIndex === index) ?? model;
    return { ...own, dynamicGroupId: groupId, dynamicIndex: index, id: dynamicPortId(groupId, index), maxDynamicPorts: limit };
  });
}

/**
 * The input ports a node shows, in order. A dynamic group grows with its
 * connections (edges into the node, and the ports holding direct inputs):
 * up to its limit, with one free port while there is room.
 */
export function visibleInputPorts(
  nodeType: NodeType | null | undefined,
  nodeId: string,
  edges: readonly GraphEdge[],
  variantId?: string | null,
  extraOccupiedIds: readonly string[] = [],
): NodeTypePort[] {
  if (!nodeType) return [];
  const occupied = [
    ...edges.flatMap((edge) => (edge.target === nodeId && typeof edge.targetHandle === "string" ? [edge.targetHandle] : [])),
    ...extraOccupiedIds,
  ];
  const variant = variantOf(nodeType, variantId);
  const ports: NodeTypePort[] = [];
  const emittedGroups = new Set<string>();
  for (const port of nodeType.inputs) {
    const groupId = port.dynamicGroupId;
    if (groupId === undefined) {
      ports.push(port);
    } else if (!emittedGroups.has(groupId)) {
      emittedGroups.add(groupId);
      ports.push(...dynamicGroupPorts(nodeType, groupId, occupied, variant));
    }
  }
  return onlyListed(ports, variant?.compatibility?.compatiblePortIds, (port) => groupBaseId(nodeType, port));
}

// ---------------------------------------------------------------------------
// Node records

/**
 * Fills a node's catalogue identity from its template and upgrades stored
 * seedance nodes, whose audio used to be off by default. Values already
 * present are kept, so a node of a definition this build lacks keeps its
 * stored ids and is marked missing.
 */
export function normalizeNodeData(data: StudioNodeData): StudioNodeData {
  const templateType = typeof data.templateType === "string" ? data.templateType : "";
  const nodeType = templateType === "" ? undefined : nodeTypeFor(templateType);
  const template = templateType === "" ? undefined : nodeTemplateFor(templateType);
  const definitionId = typeof data.definitionId === "string" ? data.definitionId : (nodeType?.definitionId ?? template?.definitionId);
  let definitionVersion =
    typeof data.definitionVersion === "string"
      ? data.definitionVersion
      : (nodeType?.definitionVersion ?? (definitionId === undefined ? undefined : "1.0.0"));
  const variantId = typeof data.variantId === "string" ? data.variantId : (nodeType?.variantId ?? template?.defaultVariantId);
  let parameters = data.parameters;
  if (definitionId === SEEDANCE_DEFINITION && definitionVersion !== SEEDANCE_AUDIO_VERSION) {
    definitionVersion = SEEDANCE_AUDIO_VERSION;
    if (isPlainObject(parameters) && parameters.generate_audio === false) parameters = { ...parameters, generate_audio: true };
  }
  const normalized: StudioNodeData = {
    ...data,
    missingDefinition: data.missingDefinition === true || (templateType !== "" && nodeType === undefined),
    parameters,
    templateType,
  };
  if (definitionId !== undefined) normalized.definitionId = definitionId;
  if (definitionVersion !== undefined) normalized.definitionVersion = definitionVersion;
  if (variantId !== undefined) normalized.variantId = variantId;
  return normalized;
}

/** A fresh id for a node or edge: a random UUID wherever the platform has a random source. */
export function newGraphId(): string {
  const source = globalThis.crypto;
  if (typeof source?.randomUUID === "function") return source.randomUUID();
  if (typeof source?.getRandomValues === "function") {
    const bytes = source.getRandomValues(new Uint8Array(16));
    bytes[6] = ((bytes[6] ?? 0) & 0x0f) | 0x40;
    bytes[8] = ((bytes[8] ?? 0) & 0x3f) | 0x80;
    const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
    return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
  }
  const random = Array.from({ length: 8 }, () => Math.floor(Math.random() * 36).toString(36)).join("");
  return `node-${Date.now().toString(36)}-${random}`;
}

/** A new node of a node type at a position, its parameters resolved against the workflow's defaults. */
export function createNodeData(
  nodeType: NodeType,
  position: { x: number; y: number },
  workflowDefaults: WorkflowDefaults = {},
): GraphNode {
  const definition = getNodeDefinition(nodeType.definitionId);
  const variant =
    (nodeType.variantId === undefined ? undefined : getNodeVariant(nodeType.definitionId, nodeType.variantId)) ??
    definition?.variants[0];
  const parameters = definition ? resolveParameters(definition, variant, undefined, workflowDefaults) : {};
  const data: StudioNodeData = {
    category: nodeType.category,
    definitionId: nodeType.definitionId,
    definitionVersion: nodeType.definitionVersion,
    description: nodeType.description,
    outputType: nodeType.outputType,
    title: nodeType.title,
    templateType: nodeType.type,
    mediaHeight: definition?.ui.defaultPreviewHeight ?? DEFAULT_MEDIA_HEIGHT,
    promptHeight: DEFAULT_PROMPT_HEIGHT,
    promptWidth: DEFAULT_PROMPT_WIDTH,
    promptHidden: false,
    note: "",
    previewReady: false,
    parameters,
    run: { status: "idle" },
  };
  if (nodeType.variantId !== undefined) data.variantId = nodeType.variantId;
  return { id: newGraphId(), type: "studio", position, data: normalizeNodeData(data) };
}

// ---------------------------------------------------------------------------
// Connections

interface PortEnd {
  direction: "input" | "output";
  kind: MediaKind;
  acceptedSource?: AcceptedSource;
  node: GraphNode;
  handle: string;
}

/** Port lookups over one graph state; a node's visible ports are worked out once per lookup. */
function portLookup(nodes: readonly GraphNode[], edges: readonly GraphEdge[]) {
  const byId = new Map(nodes.map((node) => [node.id, node]));
  const inputsByNode = new Map<string, readonly NodeTypePort[]>();
  return (nodeId: string | null | undefined, handle: string | null | undefined): PortEnd | undefined => {
    if (!nodeId || !handle) return undefined;
    const node = byId.get(nodeId);
    const nodeType = node ? nodeTypeFor(node.data.templateType) : undefined;
    if (!node || !nodeType) return undefined;
    let inputs = inputsByNode.get(nodeId);
    if (inputs === undefined) {
      const direct = Object.keys(node.data.directInputAssets ?? {});
      inputs = visibleInputPorts(nodeType, nodeId, edges, node.data.variantId, direct);
      inputsByNode.set(nodeId, inputs);
    }
    const input = inputs.find((port) => port.id === handle);
    const port = input ?? nodeType.outputs.find((candidate) => candidate.id === handle);
    if (!port) return undefined;
    const end: PortEnd = { direction: input ? "input" : "output", kind: port.kind, node, handle };
    if (port.acceptedSource !== undefined) end.acceptedSource = port.acceptedSource;
    return end;
  };
}

/** Only a remixable Veo3 generation's video may feed a Veo3 video input; every other input takes any output of its kind. */
function accepts(input: PortEnd, output: PortEnd): boolean {
  if (input.acceptedSource !== "veo3Video") return true;
  const source = output.node.data;
  return (
    output.handle === "video" &&
    source.definitionId === VEO3_GENERATE_DEFINITION &&
    source.variantId !== VEO3_LITE_VARIANT &&
    source.parameters?.official_fallback !== false
  );
}

function resolveWith(lookup: ReturnType<typeof portLookup>, connection: GraphConnection): ResolvedConnection | undefined {
  const from = lookup(connection.source, connection.sourceHandle);
  const to = lookup(connection.target, connection.targetHandle);
  // A node fed by its own output would wait on itself for ever.
  if (!from || !to || from.kind !== to.kind || from.node.id === to.node.id) return undefined;
  if (from.direction === "output" && to.direction === "input" && accepts(to, from)) {
    return { source: from.node.id, sourceHandle: from.handle, target: to.node.id, targetHandle: to.handle };
  }
  if (from.direction === "input" && to.direction === "output" && accepts(from, to)) {
    return { source: to.node.id, sourceHandle: to.handle, target: from.node.id, targetHandle: from.handle };
  }
  return undefined;
}

/** The wire as it would be stored, output end first, or nothing when the two ports may not be wired. */
export function resolveConnection(
  nodes: readonly GraphNode[],
  edges: readonly GraphEdge[],
  connection: GraphConnection,
): ResolvedConnection | undefined {
  return resolveWith(portLookup(nodes, edges), connection);
}

export function isValidConnection(
  nodes: readonly GraphNode[],
  edges: readonly GraphEdge[],
  connection: GraphConnection,
): boolean {
  return resolveConnection(nodes, edges, connection) !== undefined;
}

/** The edges that still join two shown ports that may be wired, in their order. */
export function pruneInvalidEdges(nodes: readonly GraphNode[], edges: readonly GraphEdge[]): GraphEdge[] {
  const lookup = portLookup(nodes, edges);
  return edges.filter((edge) => {
    const resolved = resolveWith(lookup, edge);
    return (
      resolved !== undefined &&
      resolved.source === edge.source &&
      resolved.sourceHandle === edge.sourceHandle &&
      resolved.target === edge.target &&
      resolved.targetHandle === edge.targetHandle
    );
  });
}
