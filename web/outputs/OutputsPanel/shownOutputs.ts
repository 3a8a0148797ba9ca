// Which tiles a view shows, in which order, and which outputs a repair uploads.

import type { OutputAsset } from "../outputsStore";

export type OutputsView = "workflow" | "local" | "cloud";
export type KindFilter = "all" | "image" | "video" | "audio" | "text";
export type SortOrder = "newest" | "oldest";

export const CLOUD_CACHE_PREFIX = "cloud-cache-";

function timeOf(output: OutputAsset): number {
  const time = output.createdAt === undefined ? Number.NaN : Date.parse(output.createdAt);
  return Number.isNaN(time) ? 0 : time;
}

/** Filtered by kind and sorted by creation time; equal times keep their order. */
export function shownOutputs(outputs: readonly OutputAsset[], filter: KindFilter, sort: SortOrder): OutputAsset[] {
  const kept = filter === "all" ? [...outputs] : outputs.filter((output) => output.kind === filter);
  const sign = sort === "newest" ? -1 : 1;
  return kept
    .map((output, index) => ({ output, index, time: timeOf(output) }))
    .sort((a, b) => (a.time === b.time ? a.index - b.index : sign * (a.time - b.time)))
    .map(({ output }) => output);
}

/** The outputs of the active workflow, without the cloud list's cached copies. */
export function workflowViewOutputs(outputs: readonly OutputAsset[], localIds: readonly string[]): OutputAsset[] {
  const ids = new Set(localIds.filter((id) => !id.startsWith(CLOUD_CACHE_PREFIX)));
  return outputs.filter((output) => ids.has(output.id));
}

const REPAIRABLE = new Set(["missing", "error", "local-only"]);

function hasMedia(output: OutputAsset): boolean {
  return [output.path, output.url, output.firstFrameUrl, output.thumbnailUrl].some((value) => value !== undefined && value !== "");
}

export function outputsToRepair(outputs: readonly OutputAsset[]): OutputAsset[] {
  return outputs.filter((output) => hasMedia(output) && REPAIRABLE.has(output.remoteStatus ?? ""));
}

export const isDraggableKind = (kind: string): boolean => kind === "image" || kind === "video" || kind === "audio";
