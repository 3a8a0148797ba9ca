// Merging runners' updates into a node's run record, and what the run log
// learns about a run.

import type { NodeRun, RunUpdate } from "../../model";

const RECOVERABLE_ERROR_CODES: ReadonlySet<string> = new Set([
  "GENERATION_ENGINE_UNAVAILABLE",
  "GENERATION_TIMEOUT",
  "PROVIDER_TIMEOUT",
]);

const hasIds = (ids: readonly string[] | undefined): ids is string[] => Array.isArray(ids) && ids.length > 0;

/**
 * The run after an update. An update of another task replaces the run; one
 * of the same task overwrites the fields it names, except that outputs
 * already known are not lost to an update that carries none.
 */
export function mergeRunUpdate(stored: NodeRun | null | undefined, update: RunUpdate): NodeRun {
  const incoming = update.run;
  if (!stored || stored.taskId !== incoming.taskId) return { ...incoming };
  const merged: NodeRun = { ...stored, ...incoming };
  if (hasIds(incoming.outputAssetIds)) merged.outputAssetIds = incoming.outputAssetIds;
  else if (hasIds(stored.outputAssetIds)) merged.outputAssetIds = stored.outputAssetIds;
  const incomingPorts = incoming.outputAssetPorts;
  if (incomingPorts === undefined || Object.keys(incomingPorts).length === 0) {
    if (stored.outputAssetPorts === undefined) delete merged.outputAssetPorts;
    else merged.outputAssetPorts = stored.outputAssetPorts;
  }
  if (incoming.previewSourcePortId === undefined || incoming.previewSourcePortId === "") {
    if (stored.previewSourcePortId === undefined) delete merged.previewSourcePortId;
    else merged.previewSourcePortId = stored.previewSourcePortId;
  }
  return merged;
}

/** A failure that a returning generation service may undo: the node can be reset to idle. */
export function isRecoverableRunFailure(run: NodeRun | null | undefined): boolean {
  return run?.status === "failed" && typeof run.errorCode === "string" && RECOVERABLE_ERROR_CODES.has(run.errorCode);
}

/** How the run log names the node a run belongs to. */
export interface NodeRunSummary {
  definitionId?: string;
  nodeId: string;
  nodeTitle?: string;
  outputKind?: string;
  variantId?: string;
}

/** The graph node facts a run summary is made of. */
export interface SummarisedNode {
  id: string;
  data: { definitionId?: unknown; title?: unknown; outputType?: unknown; variantId?: unknown };
}

export function nodeRunSummary(node: SummarisedNode): NodeRunSummary {
  const summary: NodeRunSummary = { nodeId: node.id };
  const { definitionId, title, outputType, variantId } = node.data;
  if (typeof definitionId === "string") summary.definitionId = definitionId;
  if (typeof title === "string") summary.nodeTitle = title;
  if (typeof outputType === "string") summary.outputKind = outputType;
  if (typeof variantId === "string") summary.variantId = variantId;
  return summary;
}
