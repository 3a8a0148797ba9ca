// Node types: the flattened, ready-to-draw record of each palette template,
// and the lookups between templates, definitions and graph handles.

import { defaultVariantOf, isNsfwNode, offeredDefinitions } from "./catalogue";
import { dynamicPortId, stripDynamicSuffix } from "./ports";
import { BUILT_IN_TEMPLATES } from "./templates";
import type {
  NodeDefinition,
  NodeExecutor,
  NodeParameter,
  NodeParameterView,
  NodePort,
  NodeTemplate,
  NodeType,
  NodeTypePort,
} from "./types";

const templatesByType: ReadonlyMap<string, NodeTemplate> = new Map(
  BUILT_IN_TEMPLATES.map((template) => [template.templateType, template]),
);

/** The palette templates, in palette order. */
export function nodeTemplates(): readonly NodeTemplate[] {
  return BUILT_IN_TEMPLATES;
}

export function templateForType(templateType: string): NodeTemplate | undefined {
  return templatesByType.get(templateType);
}

/** The name the graph uses for `templateForType`. */
export const nodeTemplateFor = templateForType;

/** The template of that definition whose default variant is that variant, else the definition's first template. */
export function templateForDefinition(definitionId: string, variantId?: string | null): NodeTemplate | undefined {
  const ofDefinition = BUILT_IN_TEMPLATES.filter((template) => template.definitionId === definitionId);
  return ofDefinition.find((template) => variantId != null && template.defaultVariantId === variantId) ?? ofDefinition[0];
}

/** The definition port behind a graph handle: the dynamic suffix dropped, a template alias turned back. */
export function portBaseId(templateType: string, handleId: string): string {
  const stripped = stripDynamicSuffix(handleId);
  const aliases = templateForType(templateType)?.portAliases;
  if (aliases !== undefined) {
    for (const [portId, alias] of Object.entries(aliases)) {
      if (alias === stripped) {
        return portId;
      }
    }
  }
  return stripped;
}

/** The executor with only the fields of its kind. */
function executorFields(executor: NodeExecutor): NodeExecutor {
  switch (executor.kind) {
    case "none":
      return { kind: "none" };
    case "zuviTask":
      return { kind: "zuviTask", workflow: executor.workflow };
    case "localText":
      return { kind: "localText", operation: executor.operation };
    default:
      return { kind: executor.kind, model: executor.model, service: executor.service };
  }
}

export function parameterView(parameter: NodeParameter): NodeParameterView {
  const { key, label } = parameter;
  switch (parameter.type) {
    case "select":
      return { type: "select", key, label, options: parameter.options ?? [], defaultValue: parameter.defaultValue };
    case "boolean":
      return { type: "boolean", key, label, defaultValue: parameter.defaultValue };
    case "number":
    case "slider":
      return {
        type: parameter.type,
        key,
        label,
        min: parameter.min,
        max: parameter.max,
        step: parameter.step,
        defaultValue: parameter.defaultValue,
      };
    default: {
      const defaultValue: unknown = parameter.defaultValue;
      return {
        type: "text",
        key,
        label,
        defaultValue: typeof defaultValue === "string" ? defaultValue : "",
        multiline: parameter.multiline === true,
      };
    }
  }
}

/** One port, or a dynamic group's first `defaultCount` ports, under the template's handle ids. */
function expandPort(port: NodePort, aliases: Readonly<Record<string, string>> | undefined): NodeTypePort[] {
  const handleId = aliases?.[port.id] ?? port.id;
  const base: NodeTypePort = {
    id: handleId,
    kind: port.kind,
    label: port.label,
    role: port.role,
    optional: port.optional,
    ...(port.acceptedSource === undefined ? {} : { acceptedSource: port.acceptedSource }),
  };
  if (port.dynamic === undefined) {
    return [base];
  }
  const { defaultCount, max } = port.dynamic;
  return Array.from({ length: Math.max(1, defaultCount) }, (_, offset) => ({
    ...base,
    id: dynamicPortId(handleId, offset + 1),
    dynamicGroupId: handleId,
    dynamicIndex: offset + 1,
    maxDynamicPorts: max,
  }));
}

/** The node type of a template over its definition, drawn with the template's default variant. */
export function nodeTypeFromTemplate(template: NodeTemplate, definition: NodeDefinition): NodeType {
  const variant = defaultVariantOf(definition, template.defaultVariantId);
  const portIds = variant?.compatibility?.compatiblePortIds ?? [];
  const parameterKeys = variant?.compatibility?.compatibleParameterIds ?? [];
  const inputs =
    portIds.length > 0 ? definition.ports.inputs.filter((port) => portIds.includes(port.id)) : definition.ports.inputs;
  const parameters =
    parameterKeys.length > 0
      ? definition.parameters.filter((parameter) => parameterKeys.includes(parameter.key))
      : definition.parameters;
  return {
    type: template.templateType,
    category: definition.category,
    definitionId: definition.id,
    definitionVersion: definition.version,
    ...(variant === undefined ? {} : { variantId: variant.id }),
    title: definition.title,
    description: definition.description,
    outputType: definition.outputKind,
    executor: variant === undefined ? { kind: "none" } : executorFields(variant.executor),
    inputProfileIds: definition.inputProfiles.map((profile) => profile.id),
    inputs: inputs.flatMap((port) => expandPort(port, template.portAliases)),
    outputs: definition.ports.outputs.flatMap((port) => expandPort(port, template.portAliases)),
    parameters: parameters.map(parameterView),
    nsfw: isNsfwNode(definition, variant),
    styleTags: variant === undefined ? definition.tags : variant.capabilities.styleTags,
  };
}

function buildNodeTypes(definitions: readonly NodeDefinition[]): readonly NodeType[] {
  const byId = new Map(definitions.map((definition) => [definition.id, definition]));
  return BUILT_IN_TEMPLATES.flatMap((template) => {
    const definition = byId.get(template.definitionId);
    return definition === undefined ? [] : [nodeTypeFromTemplate(template, definition)];
  });
}

const builtInNodeTypes = buildNodeTypes(offeredDefinitions());

/**
 * One node type per template whose definition is in the list, in palette
 * order. Without a list: the node types of the offered catalogue, built
 * once, so every caller shares the same records.
 */
export function nodeTypesFromTemplates(definitions?: readonly NodeDefinition[]): readonly NodeType[] {
  return definitions === undefined ? builtInNodeTypes : buildNodeTypes(definitions);
}

export function findNodeType(
  templateType: string,
  nodeTypes: readonly NodeType[] = builtInNodeTypes,
): NodeType | undefined {
  return nodeTypes.find((nodeType) => nodeType.type === templateType);
}

export function nodeTypeForDefinition(
  definitionId: string,
  variantId?: string | null,
  nodeTypes: readonly NodeType[] = builtInNodeTypes,
): NodeType | undefined {
  const template = templateForDefinition(definitionId, variantId);
  return template === undefined ? undefined : findNodeType(template.templateType, nodeTypes);
}
