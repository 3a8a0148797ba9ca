// Lookups over the built-in catalogue. Everything here is read-only and
// built once when the module loads; a workflow that names a definition this
// build lacks simply finds nothing.

import { BUILT_IN_DEFINITIONS } from "./definitions";
import type { MediaKind, NodeDefinition, NodeExecutor, NodePort, NodeSafety, NodeVariant } from "./types";

/** An input or output node always; any other only when some variant has a backend. */
export function isOfferedDefinition(definition: NodeDefinition): boolean {
  return (
    definition.category === "input" ||
    definition.category === "output" ||
    definition.variants.some((variant) => variant.executor.kind !== "none")
  );
}

const catalogue: readonly NodeDefinition[] = BUILT_IN_DEFINITIONS;
const offered: readonly NodeDefinition[] = catalogue.filter(isOfferedDefinition);
const offeredById: ReadonlyMap<string, NodeDefinition> = new Map(offered.map((definition) => [definition.id, definition]));

/** The offered definitions in catalogue order. */
export function offeredDefinitions(): readonly NodeDefinition[] {
  return offered;
}

export function getNodeDefinition(id: string): NodeDefinition | undefined {
  return offeredById.get(id);
}

export function getNodeVariant(definitionId: string, variantId: string): NodeVariant | undefined {
  return getNodeDefinition(definitionId)?.variants.find((variant) => variant.id === variantId);
}

export type DefinitionKindFilter = "all" | MediaKind;

/** The offered definitions in catalogue order, all or those producing one kind of media. */
export function listNodeDefinitions(kind: DefinitionKindFilter = "all"): readonly NodeDefinition[] {
  return kind === "all" ? offered : offered.filter((definition) => definition.outputKind === kind);
}

/** The name the graph's Node Library uses for `listNodeDefinitions`. */
export const definitionsOfKind = listNodeDefinitions;

export function findInputPort(definition: NodeDefinition, portId: string): NodePort | undefined {
  return definition.ports.inputs.find((port) => port.id === portId);
}

export function findOutputPort(definition: NodeDefinition, portId: string): NodePort | undefined {
  return definition.ports.outputs.find((port) => port.id === portId);
}

/** The variant with that id; an absent or unknown id falls back to the first variant. */
export function defaultVariantOf(definition: NodeDefinition, variantId?: string | null): NodeVariant | undefined {
  const chosen = variantId == null ? undefined : definition.variants.find((variant) => variant.id === variantId);
  return chosen ?? definition.variants[0];
}

export function isNsfwSafety(safety: NodeSafety | undefined): boolean {
  return safety?.nsfw === true || safety?.gatedBy === "enableNsfwNodes";
}

/** NSFW nodes stay hidden and refuse to run until the user enables them in Settings. */
export function isNsfwNode(definition: NodeDefinition, variant?: NodeVariant | null): boolean {
  return isNsfwSafety(definition.safety) || isNsfwSafety(variant?.safety);
}

/** Outside models are hidden and refused until third-party models are enabled in Settings. */
export function isExternalExecutor(executor: NodeExecutor): boolean {
  return executor.kind.startsWith("external");
}
