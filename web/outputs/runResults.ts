// The outputs' side of a finished remote run: the run flow hands its result
// over once, and from here the records show in the panel, are stored in the
// workflow and are announced; later the run's timing is laid onto them.
// Generation reaches this only through the port the studio connects.

import type { DownloadProgress, ProjectFileEntry } from "../bridge";
import { notifyProjectOutputWritten } from "../model";
import { saveClientTimingToMetadata } from "./outputMetadata";
import type { OutputRunContext } from "./outputRecords";
import { notifyCloudOutputCacheChanged, useOutputsStore, type OutputAsset } from "./outputsStore";
import { persistGeneratedOutput } from "./persistOutputs";

/** A finished run's result: its context and the records made of it, in order. */
export interface RunResult {
  context: OutputRunContext;
  records: readonly OutputAsset[];
}

/** The start and end of a completed run, as its client saw them. */
export interface ClientTiming {
  startedAt?: string;
  finishedAt?: string;
}

export interface RunResults {
  /**
   * Shows every record at once (with its remote URLs), then stores them all
   * at the same time and announces the first stored file. Answers each
   * record's outcome in record order; `onProgress` hears each download by
   * the record's index.
   */
  recordRunResult(
    result: RunResult,
    onProgress?: (index: number, progress: DownloadProgress) => void,
  ): Promise<PromiseSettledResult<ProjectFileEntry>[]>;
  /**
   * Lays a completed run's timing onto those of the outputs that exist, also
   * in their stored documents. Answers whether one of them is stored locally
   * and came of the remote task named.
   */
  recordRunTiming(outputIds: readonly string[], timing: ClientTiming, remoteTaskId: string | undefined, workflowPath: string): Promise<boolean>;
}

async function recordRunResult(
  { context, records }: RunResult,
  onProgress?: (index: number, progress: DownloadProgress) => void,
): Promise<PromiseSettledResult<ProjectFileEntry>[]> {
  const store = useOutputsStore.getState();
  for (const record of records) store.addOutput(record);
  const settled = await Promise.allSettled(
    records.map((record, index) => persistGeneratedOutput(record, context, (progress) => onProgress?.(index, progress))),
  );
  notifyCloudOutputCacheChanged();
  const firstStored = settled.find((outcome) => outcome.status === "fulfilled");
  if (firstStored?.status === "fulfilled") notifyProjectOutputWritten(firstStored.value.path);
  return settled;
}

async function recordRunTiming(
  outputIds: readonly string[],
  clientTiming: ClientTiming,
  remoteTaskId: string | undefined,
  workflowPath: string,
): Promise<boolean> {
  let storedLocally = false;
  for (const id of outputIds) {
    const store = useOutputsStore.getState();
    const output = store.outputs.find((candidate) => candidate.id === id);
    if (output === undefined) continue;
    const timed: OutputAsset = { ...output, metadata: { ...output.metadata, clientTiming } };
    store.updateOutput(id, { metadata: timed.metadata });
    if (timed.path !== undefined) {
      try {
        await saveClientTimingToMetadata(timed, workflowPath);
      } catch (error) {
        console.warn("[OutputTiming] Failed to save client generation timing", error);
      }
      if (remoteTaskId !== undefined && timed.remoteTaskId === remoteTaskId) storedLocally = true;
    }
  }
  return storedLocally;
}

export function runResultsService(): RunResults {
  return { recordRunResult, recordRunTiming };
}
