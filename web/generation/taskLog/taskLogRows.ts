// What one Task Log row shows of a run log entry. Pure, so the texts are
// tested without rendering the panel.

import type { Translate } from "../../i18n";
import type { NodeRun, OutputAsset } from "../../model";
import { localizedInstanceTitle } from "../catalogue";
import { runFailureNotice, runPresentation, type RunTone, type TaskStatusLabels } from "../runs/presentation";
import { formatRunDuration, type TaskLogEntry } from "./taskLogStore";

export interface TaskLogRow {
  entry: TaskLogEntry;
  name: string;
  tone: RunTone;
  label: string;
  /** The presentation's detail, the duration and the executor, joined by " / ". */
  detail: string;
  /** Remote task id, failure message and error code, one per line. */
  tooltip: string;
  /** The record of the run's first output, when the outputs store has it. */
  output?: OutputAsset;
}

export interface TaskLogRowContext {
  labels: TaskStatusLabels;
  t: Translate;
  outputs: readonly OutputAsset[];
  now: number;
}

const present = (value: string | undefined): value is string => value !== undefined && value !== "";

/** The entry read as the run it logs. */
export function entryRun(entry: TaskLogEntry): NodeRun {
  return { ...entry, taskId: entry.id };
}

function rowName(entry: TaskLogEntry, t: Translate): string {
  const title = entry.nodeTitle ?? entry.nodeId ?? entry.id;
  if (entry.definitionId === undefined) return title;
  return localizedInstanceTitle(t, { definitionId: entry.definitionId, variantId: entry.variantId ?? null, title, description: "" });
}

export function taskLogRow(entry: TaskLogEntry, { labels, t, outputs, now }: TaskLogRowContext): TaskLogRow {
  const run = entryRun(entry);
  const shown = runPresentation(run, labels, now);
  const detail = [
    shown.queueDetail ?? shown.detail ?? shown.progressLabel,
    formatRunDuration(entry, now),
    entry.workflow ?? entry.model ?? entry.executorKind,
  ].filter(present);
  const tooltip = [entry.remoteTaskId, runFailureNotice(run, labels)?.message ?? entry.error, entry.errorCode].filter(present);
  const firstId = entry.outputAssetIds?.[0];
  const output = firstId === undefined ? undefined : outputs.find((record) => record.id === firstId);
  return {
    entry,
    name: rowName(entry, t),
    tone: shown.tone,
    label: shown.label,
    detail: detail.join(" / "),
    tooltip: tooltip.join("\n"),
    ...(output === undefined ? {} : { output }),
  };
}

const REMOTE_URL = /^https?:\/\//i;

/**
 * The web address of an output: its media, else its first frame, else its
 * thumbnail. A local preview address is no place a browser can open.
 */
export function outputRemoteUrl(output: OutputAsset | undefined): string | undefined {
  if (output === undefined) return undefined;
  return [output.url, output.firstFrameUrl, output.thumbnailUrl].find((url): url is string => url !== undefined && REMOTE_URL.test(url));
}
