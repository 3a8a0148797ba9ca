// Freezing a node into the request its run is made of.

import { randomId } from "../../shell";
import { activeInputProfile, defaultVariantOf, getNodeDefinition } from "../catalogue";
import { generationSettings } from "../ports";
import { resolveInputBindings } from "./bindings";
import { resolveParameters, type WorkflowDefaults } from "./parameters";
import type { EffectiveWorkflowDefaults, ExecutionRequest, RequestEdge, RequestNode } from "./types";
import { requestWarnings } from "./warnings";

const hasText = (value: unknown): value is string => typeof value === "string" && value.trim() !== "";

/** Each member the workflow's own, else the studio setting read now. */
export function effectiveWorkflowDefaults(workflowDefaults: WorkflowDefaults = {}): EffectiveWorkflowDefaults {
  const settings = generationSettings();
  return {
    aspectRatio: hasText(workflowDefaults.aspectRatio) ? workflowDefaults.aspectRatio : settings.defaultAspectRatio,
    resolution: hasText(workflowDefaults.resolution) ? workflowDefaults.resolution : settings.defaultResolution,
  };
}

/** "node-request-" + UUID; where the page has no UUID source, the node id, the time and six random characters. */
export function newRequestId(nodeId: string, now: () => number = Date.now): string {
  return `node-request-${randomId(6, now, `${nodeId}-`)}`;
}

export function resolveExecutionRequest(
  node: RequestNode,
  nodes: readonly RequestNode[],
  edges: readonly RequestEdge[],
  workflowDefaults: WorkflowDefaults = {},
): ExecutionRequest {
  const definitionId = node.data.definitionId;
  if (!definitionId) throw new Error(`Node ${node.id} has no definition id.`);
  const definition = getNodeDefinition(definitionId);
  if (!definition) throw new Error(`Missing node definition: ${definitionId}`);

  const variant = defaultVariantOf(definition, node.data.variantId) ?? null;
  const parameters = resolveParameters(definition, variant, node.data.parameters, workflowDefaults);
  const defaults = effectiveWorkflowDefaults(workflowDefaults);
  const inputBindings = resolveInputBindings(node, nodes, edges, workflowDefaults, definition, variant);
  const profile =
    activeInputProfile(
      definition,
      inputBindings.map((binding) => binding.targetPortId),
      parameters,
    ) ?? null;
  const warnings = requestWarnings(definition, variant, profile, inputBindings, parameters);

  return {
    id: newRequestId(node.id),
    nodeId: node.id,
    nodeTitle: node.data.title ?? definition.title,
    definition: {
      category: definition.category,
      id: definition.id,
      outputKind: definition.outputKind,
      title: definition.title,
      version: definition.version,
    },
    variant: variant ? { id: variant.id, title: variant.title } : null,
    executor: variant?.executor ?? { kind: "none" },
    parameters,
    defaults,
    inputBindings,
    activeInputProfile: profile,
    warnings,
    resolvedAt: new Date().toISOString(),
  };
}
