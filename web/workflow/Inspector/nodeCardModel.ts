// What the node card reads of a node beyond its own record: its catalogue
// entries, its executor, its connected inputs and the current value of each
// parameter. Pure, so that the card only draws.

import {
  defaultVariantOf,
  getNodeDefinition,
  localizedOptionLabel,
  localizedPortLabel,
  resolveParameterDefault,
  type NodeDefinition,
  type NodeExecutor,
  type NodeParameterView,
  type NodeType,
  type NodeTypePort,
  type NodeVariant,
  type ParameterOption,
} from "../../generation";
import type { Translate } from "../../i18n";
import type { GraphEdge, GraphNode, StudioNodeData, WorkflowDefaults } from "../../model";
import { nodeTypeFor, variantParameters, visibleInputPorts } from "../nodeTypes";

export const MINIMAX_H3 = "zuvi.video.minimax_h3";
export const QWEN_IMAGE_2_1 = "zuvi.image.qwen_image_2_1";
export const FRAME_SOURCE_KEYS = ["firstFrameSource", "lastFrameSource"] as const;
export const NOT_ASSIGNED = "0";

/** Definitions whose seed can be typed: a user copies a seed from a result to make it again. */
const TYPED_SEED_DEFINITIONS: ReadonlySet<string> = new Set([MINIMAX_H3, QWEN_IMAGE_2_1]);

export interface NodeCatalogue {
  nodeType: NodeType | undefined;
  definition: NodeDefinition | undefined;
  /** The node's variant, else the definition's first. */
  variant: NodeVariant | undefined;
}

export function nodeCatalogue({
  templateType,
  definitionId,
  variantId,
}: Pick<StudioNodeData, "templateType" | "definitionId" | "variantId">): NodeCatalogue {
  const definition = definitionId === undefined ? undefined : getNodeDefinition(definitionId);
  return {
    nodeType: nodeTypeFor(templateType),
    definition,
    variant: definition === undefined ? undefined : defaultVariantOf(definition, variantId),
  };
}

export function executorOf({ nodeType, variant }: NodeCatalogue): NodeExecutor {
  return variant?.executor ?? nodeType?.executor ?? { kind: "none" };
}

/** "No executor", else the kind and what it runs: the workflow, the operation, or service / model. */
export function executorText(executor: NodeExecutor, t: Translate): string {
  switch (executor.kind) {
    case "none":
      return t("inspector.labels.noExecutor");
    case "zuviTask":
      return `${executor.kind} · ${executor.workflow}`;
    case "localText":
      return `${executor.kind} · ${executor.operation}`;
    default:
      return `${executor.kind} · ${executor.service} / ${executor.model}`;
  }
}

/** The input ports the node shows, counting the ports that hold media placed on them as occupied. */
export function nodeInputPorts(node: GraphNode, nodeType: NodeType | undefined, edges: readonly GraphEdge[]): NodeTypePort[] {
  const direct = Object.keys(node.data.directInputAssets ?? {});
  return visibleInputPorts(nodeType, node.id, edges, node.data.variantId, direct);
}

const incoming = (nodeId: string, edges: readonly GraphEdge[]): Set<string> =>
  new Set(edges.flatMap((edge) => (edge.target === nodeId && typeof edge.targetHandle === "string" ? [edge.targetHandle] : [])));

/** A wired text port named for a prompt controls the prompt; text typed onto a port does not. */
export function promptConnected(nodeId: string, ports: readonly NodeTypePort[], edges: readonly GraphEdge[]): boolean {
  const wired = incoming(nodeId, edges);
  return ports.some((port) => port.kind === "text" && /prompt/i.test(port.id) && wired.has(port.id));
}

/** Image ports with a wire in or an image placed on them. */
export function connectedImageInputs(node: GraphNode, ports: readonly NodeTypePort[], edges: readonly GraphEdge[]): NodeTypePort[] {
  const wired = incoming(node.id, edges);
  const direct = node.data.directInputAssets ?? {};
  return ports.filter(
    (port) => port.kind === "image" && (wired.has(port.id) || (direct[port.id] ?? []).some((asset) => asset.kind === "image")),
  );
}

/** The parameters the node's variant shows; none for a node without a node type. */
export function nodeParameters({ nodeType, variant }: NodeCatalogue): NodeParameterView[] {
  return variantParameters(nodeType, variant?.id);
}

/** The stored value when the node holds the key, even empty; else the default the run would use. */
export function currentParameterValue(
  view: NodeParameterView,
  stored: Readonly<Record<string, unknown>>,
  { definition, variant }: NodeCatalogue,
  workflowDefaults: WorkflowDefaults,
): unknown {
  if (Object.hasOwn(stored, view.key)) return stored[view.key];
  const parameter = definition?.parameters.find((candidate) => candidate.key === view.key);
  if (parameter !== undefined) return resolveParameterDefault(parameter, variant, workflowDefaults);
  return view.defaultValue;
}

export function hasTypedSeed(definitionId: string | undefined, key: string): boolean {
  return key === "seed" && definitionId !== undefined && TYPED_SEED_DEFINITIONS.has(definitionId);
}

export interface ChoiceOption {
  readonly value: string;
  readonly label: string;
}

/** "Not Assigned", then one choice per connected image input, valued by its port id. */
export function frameSourceChoices(imageInputs: readonly NodeTypePort[], t: Translate): ChoiceOption[] {
  return [
    { value: NOT_ASSIGNED, label: t("inspector.labels.notAssigned") },
    ...imageInputs.map((port) => ({
      value: port.id,
      label: localizedPortLabel(t, { ...port, dynamicIndex: port.dynamicIndex ?? 1 }),
    })),
  ];
}

/** Frame-source keys whose stored value names no current choice: an input that was disconnected. */
export function staleFrameSources(stored: Readonly<Record<string, unknown>>, choices: readonly ChoiceOption[]): string[] {
  return FRAME_SOURCE_KEYS.filter(
    (key) => Object.hasOwn(stored, key) && !choices.some((choice) => choice.value === String(stored[key])),
  );
}

/** A choice parameter's options as labelled in the interface language. */
export function localizedChoices(key: string, options: readonly ParameterOption[], t: Translate): ChoiceOption[] {
  return options.map((option) => ({ value: option.value, label: localizedOptionLabel(t, key, option) }));
}

const textOf = (value: unknown): string | undefined =>
  typeof value === "string" ? value : typeof value === "number" && Number.isFinite(value) ? String(value) : undefined;

/** What a choice shows: the current value, else the default, else the first option. */
export function shownChoice(current: unknown, defaultValue: unknown, choices: readonly ChoiceOption[]): string {
  const currentText = textOf(current);
  if (currentText !== undefined && currentText !== "") return currentText;
  const defaultText = textOf(defaultValue);
  if (defaultText !== undefined && defaultText !== "") return defaultText;
  return choices[0]?.value ?? "";
}
