import type { NodeRun, OutputAsset } from "../../model";

/**
 * The outputs a node's run produced: by the ids the run recorded, else by
 * its remote task, which is all a run re-attached after a restart may know.
 */
export function outputsOfRun(outputs: readonly OutputAsset[], run: NodeRun | null | undefined): OutputAsset[] {
  if (!run) return [];
  const ids = new Set(run.outputAssetIds ?? []);
  const byId = outputs.filter((output) => ids.has(output.id));
  if (byId.length > 0 || !run.remoteTaskId) return byId;
  return outputs.filter((output) => output.remoteTaskId === run.remoteTaskId);
}
