// The outputs' side of a finished remote run: the run flow hands its result
// over once, and from here the records show in the panel, are stored in the
// workflow and are announced; later the run's timing is laid onto them.
// Generation reaches this only through the port the studio connects.

import { isPathInFolder, workflowFolderOf, type DownloadProgress, type ProjectFileEntry } from "../bridge";
import { getActiveWorkflowPath, notifyProjectOutputWritten } from "../model";
import { saveClientTimingToMetadata } from "./outputMetadata";
import type { OutputRunContext } from "./outputRecords";
import { notifyCloudOutputCacheChanged, useOutputsStore, type OutputAsset } from "./outputsStore";
import { outputTextOf } from "./outputText";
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
   * The run's records, each under the id of the record stored before for
   * its own remote output, when there is one among the run's ids: a run
   * followed again may list its outputs in another order, and where the
   * service names no port, the ids go by place in that list. The others
   * take the ids left over, in order; every id of the run is used once.
   */
  matchStoredRecords(result: RunResult): OutputAsset[];
  /**
   * Shows every record at once (with its remote URLs), then stores them all
   * at the same time and announces the first stored file. A record stored in
   * the run's workflow folder before (file and document) for the same remote
   * output stays as it is and is not fetched again. Answers each record's
   * outcome in record order; `onProgress` hears each download by the
   * record's index.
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
 * Whether a record stored before stands for the same remote output as a new
 * one. A text the service names by nothing is written from the text itself,
 * so the same text is the same file.
 */
function sameRemoteOutput(stored: OutputAsset, record: OutputAsset): boolean {
  if (record.remoteSource !== undefined) return stored.remoteSource === record.remoteSource;
  const text = record.kind === "text" ? outputTextOf(record) : undefined;
  return text !== undefined && outputTextOf(stored) === text;
}

/** The folder a run stores into, as `persistGeneratedOutput` finds it. */
function runFolder(context: OutputRunContext): string | undefined {
  const given = context.workflowPath;
  const workflowPath = typeof given === "string" && given !== "" ? given : getActiveWorkflowPath();
  return workflowPath === null ? undefined : workflowFolderOf(workflowPath);
}

/**
 * The records a run followed again may keep: those stored already (file and
 * document) inside the run's workflow folder. A run re-attached after the
 * page that was storing its results stopped, or synced by hand, finds what
 * that page stored, restored with the session; a path elsewhere is not the
 * run's to keep.
 */
function storedRecords(ids: ReadonlySet<string>, folder: string | undefined): Map<string, OutputAsset> {
  const stored = new Map<string, OutputAsset>();
  if (folder === undefined) return stored;
  for (const record of useOutputsStore.getState().outputs) {
    if (!ids.has(record.id) || record.path === undefined || record.metadataPath === undefined) continue;
    if (isPathInFolder(record.path, folder) && isPathInFolder(record.metadataPath, folder)) stored.set(record.id, record);
  }
  return stored;
}

function idsOf(records: readonly OutputAsset[]): Set<string> {
  return new Set(records.map((record) => record.id));
}

function matchStoredRecords({ context, records }: RunResult): OutputAsset[] {
  const stored = storedRecords(idsOf(records), runFolder(context));
  const claimed = records.map((record) => {
    const match = [...stored.values()].find((candidate) => sameRemoteOutput(candidate, record));
    if (match === undefined) return undefined;
    stored.delete(match.id);
    return match.id;
  });
  // The ids no record claimed go to the others, so that every id of the run
  // is used once; a record stored under one of them stands for another
  // output and is replaced.
  const free = records.map((record) => record.id);
  for (const id of claimed) if (id !== undefined) free.splice(free.indexOf(id), 1);
  return records.map((record, index) => {
    const id = claimed[index] ?? free.shift() ?? record.id;
    return id === record.id ? record : { ...record, id };
  });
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
  // second copy would take a free name beside the first. A record under the
  // same id that stands for another output, or lies outside the run's
  // folder, is replaced and its output fetched.
  const candidates = storedRecords(idsOf(records), runFolder(context));
  const stored = records.map((record) => {
    const own = candidates.get(record.id);
    return own !== undefined && sameRemoteOutput(own, record) ? own : undefined;
  });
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
  return { matchStoredRecords, recordRunResult, recordRunTiming };
}
