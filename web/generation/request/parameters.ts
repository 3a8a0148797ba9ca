// Parameter values of a node run: the catalogue's defaults, the variant's,
// then the studio's and the workflow's default format, and above all the
// values stored on the node.

import type { WorkflowDefaults } from "../../model";
import type { NodeDefinition, NodeParameter, NodeVariant } from "../catalogue";
import { generationSettings } from "../ports";

export type { WorkflowDefaults };

const hasText = (value: unknown): value is string => typeof value === "string" && value.trim() !== "";

/** The candidate as the parameter takes it (an option's own spelling), or nothing when it does not fit. */
function acceptedValue(parameter: NodeParameter, candidate: unknown): string | undefined {
  if (!hasText(candidate)) return undefined;
  if (parameter.type !== "select") return candidate;
  const exact = parameter.options.find((option) => option.value === candidate);
  if (exact) return exact.value;
  const lower = candidate.toLowerCase();
  return parameter.options.find((option) => option.value.toLowerCase() === lower)?.value;
}

/** One parameter's value before the node's stored values are laid over it. */
export function resolveParameterDefault(
  parameter: NodeParameter,
  variant: NodeVariant | null | undefined,
  workflowDefaults: WorkflowDefaults = {},
): unknown {
  let value: unknown = parameter.defaultValue;
  const variantDefaults: Readonly<Record<string, unknown>> | undefined = variant?.defaults;
  if (variantDefaults !== undefined && Object.hasOwn(variantDefaults, parameter.key)) {
    value = variantDefaults[parameter.key];
  }
  if (parameter.role === "resolution" || parameter.role === "aspectRatio") {
    const settings = generationSettings();
    const [setting, own] =
      parameter.role === "resolution"
        ? [settings.defaultResolution, workflowDefaults.resolution]
        : [settings.defaultAspectRatio, workflowDefaults.aspectRatio];
    value = acceptedValue(parameter, setting) ?? value;
    value = acceptedValue(parameter, own) ?? value;
  }
  if (value === undefined || value === null) return parameter.type === "boolean" ? false : "";
  return value;
}

/**
 * Every parameter of the definition resolved in order, then every stored
 * value laid over the result: a stored value always wins, and stored keys
 * the definition does not know are kept.
 */
export function resolveParameters(
  definition: NodeDefinition,
  variant: NodeVariant | null | undefined,
  stored: Readonly<Record<string, unknown>> | null | undefined,
  workflowDefaults: WorkflowDefaults = {},
): Record<string, unknown> {
  const values: Record<string, unknown> = {};
  for (const parameter of definition.parameters) {
    values[parameter.key] = resolveParameterDefault(parameter, variant, workflowDefaults);
  }
  return { ...values, ...stored };
}
