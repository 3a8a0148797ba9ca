// Generation figures of a stored output. An output often lacks its own: the
// service reports them once per task, and a task's frames or stems are kept
// as outputs of their own, so the figures are also looked up on the other
// outputs of the same result and on the run that produced it.

import type { OutputAsset } from "../outputAsset";
import { runDurationMs, type TimedRun } from "./clock";
import { wholeNonNegative } from "./taskTiming";
import type { NodeRun } from "./types";

/** A run that may have produced outputs: a node's run record or a run-log entry. */
export interface OutputRun extends TimedRun {
  outputAssetIds?: readonly string[];
  remoteTaskId?: unknown;
}

/** A run-log entry as the timing lookup reads it. */
export interface LoggedRun extends OutputRun {
  executorKind?: unknown;
}

/** A graph node as the timing lookup reads it. */
export interface RunningNode {
  data: { category?: unknown; run?: NodeRun | null };
}

const metadataOf = (output: OutputAsset): Record<string, unknown> => output.metadata ?? {};

const nonEmpty = (value: unknown): value is string => typeof value === "string" && value !== "";

/** Whether two outputs came from the same remote result: same kind, and the same key or else the same task. */
function sameRemoteResult(a: OutputAsset, b: OutputAsset): boolean {
  if (a.kind !== b.kind) return false;
  if (nonEmpty(a.key) && nonEmpty(b.key)) return a.key === b.key;
  return nonEmpty(a.remoteTaskId) && a.remoteTaskId === b.remoteTaskId;
}

/** The figure of the output itself, else of the first other output of its result that has one. */
function ownOrSibling(output: OutputAsset, outputs: readonly OutputAsset[], figure: (candidate: OutputAsset) => number | null): number | null {
  const own = figure(output);
  if (own !== null) return own;
  for (const candidate of outputs) {
    if (candidate === output || candidate.id === output.id || !sameRemoteResult(output, candidate)) continue;
    const found = figure(candidate);
    if (found !== null) return found;
  }
  return null;
}

const gpuOf = (output: OutputAsset): number | null => {
  const value = metadataOf(output).gpuGenerationMs;
  return wholeNonNegative(value) ? value : null;
};

/** Client timing laid onto the output when its run finished, else the service's node time. */
const elapsedOf = (output: OutputAsset): number | null => {
  const metadata = metadataOf(output);
  const timing = metadata.clientTiming;
  if (typeof timing === "object" && timing !== null && !Array.isArray(timing)) {
    const { startedAt, finishedAt } = timing as Record<string, unknown>;
    const measured = runDurationMs({ status: "completed", startedAt, finishedAt });
    if (measured !== null) return measured;
  }
  return wholeNonNegative(metadata.studioNodeElapsedMs) ? metadata.studioNodeElapsedMs : null;
};

/** Milliseconds the GPU spent generating the output, or null when nothing recorded it. */
export function outputGpuGenerationMs(output: OutputAsset, outputs: readonly OutputAsset[]): number | null {
  return ownOrSibling(output, outputs, gpuOf);
}

/**
 * Milliseconds from Run until the output was stored: its own figures, those
 * of its result's other outputs, else the duration of the completed run
 * that lists it.
 */
export function outputNodeElapsedMs(
  output: OutputAsset,
  runs: readonly OutputRun[],
  outputs: readonly OutputAsset[],
): number | null {
  const recorded = ownOrSibling(output, outputs, elapsedOf);
  if (recorded !== null) return recorded;
  const producer = runs.find(
    (run) =>
      run.status === "completed" &&
      ((run.outputAssetIds?.includes(output.id) ?? false) || (nonEmpty(output.remoteTaskId) && run.remoteTaskId === output.remoteTaskId)),
  );
  return producer === undefined ? null : runDurationMs(producer);
}

/**
 * The runs the total node time searches, in order: the run records of the
 * graph's generation nodes, then the logged runs of an executor.
 */
export function outputTimingRuns(nodes: readonly RunningNode[], logged: readonly LoggedRun[]): OutputRun[] {
  const fromNodes = nodes
    .filter(({ data }) => data.category !== "input" && data.category !== "output")
    .flatMap(({ data }) => (data.run ? [data.run] : []));
  const fromLog = logged.filter((entry) => typeof entry.executorKind === "string" && entry.executorKind !== "none");
  return [...fromNodes, ...fromLog];
}
