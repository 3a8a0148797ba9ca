// The rules a workflow document must meet before it is saved or after it is
// read: every completed run's outputs are recorded, and every media path is
// a plain relative path inside the workflow's `inputs` or `outputs`.

import type { WorkflowDocument } from "./types";
import { isPlainObject } from "../values";

export const NOT_OWNED_MESSAGE = "Media is not owned by this workflow: ";
export const MISSING_ASSET_RECORD_MESSAGE = "Missing asset record for node: ";
export const NO_LOCAL_FILE_MESSAGE = "Media has no local file: ";

const ASSET_PATH_MEMBERS = ["path", "metadataPath", "firstFramePath", "lastFramePath", "thumbnailPath"] as const;

/** A relative path of plain segments below `inputs` or `outputs`. */
export function isStoredMediaPath(value: string): boolean {
  if (!value.startsWith("inputs/") && !value.startsWith("outputs/")) return false;
  return value.split(/[/\\]/).every((segment) => segment !== "" && segment !== "." && segment !== "..");
}

function requireOwned(value: unknown): void {
  if (typeof value !== "string" || value === "") return;
  if (!isStoredMediaPath(value)) throw new Error(NOT_OWNED_MESSAGE + value);
}

/** An array, none for an absent value; anything else is not a document this studio wrote. */
function listOf(value: unknown, what: string): readonly unknown[] {
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value)) throw new TypeError(`${what} is not an array`);
  return value;
}

function recordOf(value: unknown, what: string): Record<string, unknown> {
  if (!isPlainObject(value)) throw new TypeError(`${what} is not an object`);
  return value;
}

function checkAsset(value: unknown): void {
  const asset = recordOf(value, "An asset");
  for (const member of ASSET_PATH_MEMBERS) requireOwned(asset[member]);
  const path = asset.path;
  if ((typeof path !== "string" || path === "") && asset.kind !== "text") {
    throw new Error(NO_LOCAL_FILE_MESSAGE + String(asset.name));
  }
}

function checkClipMedia(item: unknown, withSource: boolean): void {
  if (!isPlainObject(item)) return;
  if (isPlainObject(item.asset)) {
    requireOwned(item.asset.path);
    requireOwned(item.asset.projectPath);
  }
  if (withSource && isPlainObject(item.source)) requireOwned(item.source.metadataPath);
}

function checkTimeline(timeline: unknown): void {
  if (!isPlainObject(timeline)) return;
  for (const track of Array.isArray(timeline.tracks) ? timeline.tracks : []) {
    if (!isPlainObject(track)) continue;
    for (const clip of listOf(track.clips, "A track's clips")) checkClipMedia(clip, true);
  }
  for (const director of Array.isArray(timeline.directorClips) ? timeline.directorClips : []) {
    if (!isPlainObject(director)) continue;
    for (const source of Array.isArray(director.sources) ? director.sources : []) checkClipMedia(source, false);
  }
}

/** Throws at the first rule the document breaks. */
export function validateWorkflowDocument(document: WorkflowDocument): void {
  const assets = listOf(document.assets, "The document's assets");
  const known = new Set(assets.map((asset) => recordOf(asset, "An asset").id));
  const nodes = listOf(recordOf(document.graph, "The graph").nodes, "The graph's nodes").map((node) =>
    recordOf(node, "A node"),
  );

  for (const node of nodes) {
    const run = node.run;
    if (!isPlainObject(run) || run.status !== "completed") continue;
    for (const id of listOf(run.outputAssetIds, "A run's outputs")) {
      if (!known.has(id)) throw new Error(MISSING_ASSET_RECORD_MESSAGE + String(node.id));
    }
  }

  for (const asset of assets) checkAsset(asset);
  for (const node of nodes) {
    if (!isPlainObject(node.directInputAssets)) continue;
    for (const items of Object.values(node.directInputAssets)) {
      if (Array.isArray(items)) for (const asset of items) checkAsset(asset);
    }
  }

  checkTimeline(document.timeline);
}
