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
   * at the same time and announces the first stored file. A record stored in
   * the workflow before (file and document) stays as it is and is not
   * fetched again. Answers each record's outcome in record order;
   * `onProgress` hears each download by the record's index.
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

/**
 * The record of `id` when it is stored in the workflow already, its file and
 * its document written: a run followed again (re-attached after the page that
 * was storing its results stopped, or synced by hand) finds the outputs that
 * page stored before it stopped, restored with the session.
 */
function alreadyStored(id: string): OutputAsset | undefined {
  const record = useOutputsStore.getState().outputs.find((candidate) => candidate.id === id);
  return record?.path !== undefined && record.metadataPath !== undefined ? record : undefined;
}

function storedFile(record: OutputAsset & { path: string }): ProjectFileEntry {
  return { path: record.path, name: record.path.split(/[/\\]/).at(-1) ?? record.name, kind: record.kind, sizeBytes: record.sizeBytes ?? 0 };
}

async function recordRunResult(
  { context, records }: RunResult,
  onProgress?: (index: number, progress: DownloadProgress) => void,
): Promise<PromiseSettledResult<ProjectFileEntry>[]> {
  const store = useOutputsStore.getState();
  // An output stored before keeps its record and is not fetched again: a
  // second copy would take a free name beside the first.
  const stored = records.map((record) => alreadyStored(record.id));
  records.forEach((record, index) => {
    if (stored[index] === undefined) store.addOutput(record);
  });
  const settled = await Promise.allSettled(
    records.map(async (record, index) => {
      const kept = stored[index];
      if (kept?.path === undefined) return persistGeneratedOutput(record, context, (progress) => onProgress?.(index, progress));
      const file = storedFile({ ...kept, path: kept.path });
      onProgress?.(index, { receivedBytes: file.sizeBytes, totalBytes: file.sizeBytes });
      return file;
    }),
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
