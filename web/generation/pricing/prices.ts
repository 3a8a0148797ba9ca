// The price of a graph node and of a Node Library entry. Nodes that run in
// the front end or run nothing cost nothing; every other node is priced by a
// key naming a row of the built-in price table, refined by the server's
// entries. Until that table exists such nodes have no known price, which is
// what a node whose key has no row shows as well.

import type { ExecutorKind, NodeDefinition, NodeVariant, ParameterValue } from "../catalogue";
import type { WorkflowDefaults } from "../request";
import { FREE_PRICE, type PriceEntry, type PriceRange } from "./types";

const FREE_EXECUTORS: ReadonlySet<ExecutorKind> = new Set(["none", "localText"]);

function unkeyedPrice(variant: NodeVariant | null | undefined): PriceRange | null {
  if (!variant) return FREE_PRICE;
  return FREE_EXECUTORS.has(variant.executor.kind) ? FREE_PRICE : null;
}

/** A node's price at its own parameters: a fixed price, free, or null when unknown. */
export function nodePrice(
  definition: NodeDefinition | null | undefined,
  variant: NodeVariant | null | undefined,
  _parameters: Readonly<Record<string, ParameterValue | unknown>> | null | undefined,
  _workflowDefaults: WorkflowDefaults | null | undefined,
  _entries: readonly PriceEntry[],
): PriceRange | null {
  if (!definition) return null;
  return unkeyedPrice(variant);
}

/** The lowest and highest price of a variant over the options it offers; null when unknown. */
export function nodePriceRange(
  definition: NodeDefinition | null | undefined,
  variant: NodeVariant | null | undefined,
  _entries: readonly PriceEntry[],
): PriceRange | null {
  if (!definition) return null;
  return unkeyedPrice(variant);
}
