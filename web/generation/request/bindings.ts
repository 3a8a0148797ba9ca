// Which media a node run takes: the wires into the node and the media
// dropped straight onto its ports, in the order of the node's ports.

import { type OutputAsset } from "../../model";
import { generationOutputs } from "../ports";
import {
  defaultVariantOf,
  dynamicPortIndex,
  findInputPort,
  findOutputPort,
  getNodeDefinition,
  portBaseId,
  stripDynamicSuffix,
  type NodeDefinition,
  type NodePort,
  type NodeVariant,
} from "../catalogue";
import { outputAssetsForPort } from "./outputPorts";
import { resolveParameters, type WorkflowDefaults } from "./parameters";
import type { InputBinding, RequestEdge, RequestNode } from "./types";

export const DIRECT_INPUT_DEFINITION_ID = "zuvi.direct.input";

const VEO3_GENERATE = "zuvi.video.veo3_generate";
const VEO3_LITE_GENERATE = "veo3.1.lite.generate";

/** The port a handle names: by its own id first, then by the definition port behind it. */
function portOfHandle(ports: readonly NodePort[], handle: string, baseId: string): NodePort | undefined {
  return ports.find((port) => port.id === handle) ?? ports.find((port) => port.id === baseId);
}

/** Only the video of a Veo3 generation that the provider can still remix feeds a remix. */
function passesVeo3SourceRule(
  sourcePortId: string,
  sourceDefinition: NodeDefinition | undefined,
  sourceVariant: NodeVariant | undefined,
  sourceParameters: Readonly<Record<string, unknown>> | undefined,
): boolean {
  return (
    sourcePortId === "video" &&
    sourceDefinition?.id === VEO3_GENERATE &&
    sourceVariant?.id !== VEO3_LITE_GENERATE &&
    sourceParameters?.official_fallback !== false
  );
}

interface Context {
  node: RequestNode;
  nodes: readonly RequestNode[];
  definition: NodeDefinition;
  templateType: string;
  compatible: ReadonlySet<string> | null;
  workflowDefaults: WorkflowDefaults;
  outputs: readonly OutputAsset[];
}

function edgeBinding(edge: RequestEdge & { sourceHandle: string; targetHandle: string }, context: Context): InputBinding | null {
  const { definition, templateType } = context;
  const targetBase = portBaseId(templateType, edge.targetHandle);
  const source = context.nodes.find((candidate) => candidate.id === edge.source);
  if (!source) return null;

  const sourceDefinition = source.data.definitionId ? getNodeDefinition(source.data.definitionId) : undefined;
  const sourceVariant = sourceDefinition ? defaultVariantOf(sourceDefinition, source.data.variantId) : undefined;
  const targetPort = portOfHandle(definition.ports.inputs, edge.targetHandle, targetBase);
  const sourceBase = portBaseId(source.data.templateType ?? "", edge.sourceHandle);
  const sourcePort = sourceDefinition ? portOfHandle(sourceDefinition.ports.outputs, edge.sourceHandle, sourceBase) : undefined;
  const sourcePortId = sourcePort?.id ?? sourceBase;
  const sourceParameters = sourceDefinition
    ? resolveParameters(sourceDefinition, sourceVariant, source.data.parameters, context.workflowDefaults)
    : undefined;

  if (targetPort?.acceptedSource === "veo3Video" && !passesVeo3SourceRule(sourcePortId, sourceDefinition, sourceVariant, sourceParameters)) {
    return null;
  }

  const run = source.data.run;
  const binding: InputBinding = {
    inputSource: "edge",
    targetPortId: targetPort?.id ?? targetBase,
    targetHandleId: edge.targetHandle,
    sourceNodeId: source.id,
    sourceNodeTitle: source.data.title ?? "",
    sourcePortId,
    sourceOutputKind: source.data.outputType ?? sourceDefinition?.outputKind,
    sourceOutputAssetIds: outputAssetsForPort(run?.outputAssetIds, run?.outputAssetPorts, sourcePortId, context.outputs),
  };
  const kind = targetPort?.kind ?? sourcePort?.kind;
  if (kind !== undefined) binding.kind = kind;
  if (sourceDefinition) {
    binding.sourceDefinitionId = sourceDefinition.id;
    binding.sourceExecutor = sourceVariant?.executor ?? { kind: "none" };
    binding.sourceParameters = sourceParameters;
    if (sourceVariant) binding.sourceVariantId = sourceVariant.id;
  }
  return binding;
}

function directBinding(handle: string, assets: readonly OutputAsset[], context: Context): InputBinding | null {
  const { definition, node } = context;
  const base = portBaseId(context.templateType, handle);
  if (context.compatible && !context.compatible.has(base)) return null;
  const port = portOfHandle(definition.ports.inputs, handle, base);
  if (!port || port.acceptedSource !== undefined) return null;
  const ofKind = assets.filter((asset) => asset.kind === port.kind);
  if (ofKind.length === 0) return null;
  return {
    inputSource: "direct",
    kind: port.kind,
    targetPortId: port.id,
    targetHandleId: handle,
    sourceNodeId: node.id,
    sourceNodeTitle: ofKind.map((asset) => asset.name).join(", "),
    sourcePortId: port.id,
    sourceDefinitionId: DIRECT_INPUT_DEFINITION_ID,
    sourceOutputKind: port.kind,
    sourceOutputAssetIds: ofKind.map((asset) => asset.id),
    directInputAssets: ofKind,
  };
}

/**
 * Sort key of an input: the position of its port among the definition's
 * inputs, then its place within a dynamic group, so that a model receives
 * its images in the order the node shows them.
 */
function orderOf(definition: NodeDefinition, templateType: string, handle: string): [number, number] {
  const base = portBaseId(templateType, handle);
  const position = definition.ports.inputs.findIndex((port) => port.id === base);
  return [position < 0 ? Number.MAX_SAFE_INTEGER : position, dynamicPortIndex(stripDynamicSuffix(handle), handle) ?? 1];
}

export function resolveInputBindings(
  node: RequestNode,
  nodes: readonly RequestNode[],
  edges: readonly RequestEdge[],
  workflowDefaults: WorkflowDefaults,
  definition: NodeDefinition,
  variant: NodeVariant | null | undefined,
): InputBinding[] {
  const compatiblePortIds = variant?.compatibility?.compatiblePortIds ?? [];
  const context: Context = {
    node,
    nodes,
    definition,
    templateType: node.data.templateType ?? "",
    compatible: compatiblePortIds.length > 0 ? new Set(compatiblePortIds) : null,
    workflowDefaults,
    outputs: generationOutputs().all(),
  };

  const bindings: InputBinding[] = [];
  for (const edge of edges) {
    if (edge.target !== node.id || !edge.sourceHandle || !edge.targetHandle) continue;
    if (context.compatible && !context.compatible.has(portBaseId(context.templateType, edge.targetHandle))) continue;
    const binding = edgeBinding({ ...edge, sourceHandle: edge.sourceHandle, targetHandle: edge.targetHandle }, context);
    if (binding) bindings.push(binding);
  }
  for (const [handle, assets] of Object.entries(node.data.directInputAssets ?? {})) {
    if (assets.length === 0) continue;
    const binding = directBinding(handle, assets, context);
    if (binding) bindings.push(binding);
  }

  // One stable sort keeps wires in graph order and before dropped media among equal keys.
  const keyed = bindings.map((binding) => ({ binding, key: orderOf(definition, context.templateType, binding.targetHandleId) }));
  keyed.sort((a, b) => a.key[0] - b.key[0] || a.key[1] - b.key[1]);
  return keyed.map((entry) => entry.binding);
}
