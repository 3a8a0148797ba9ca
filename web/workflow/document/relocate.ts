// Media paths between their two forms: absolute local paths in memory, and
// paths relative to the workflow folder in documents. Local preview URLs
// only work in the running window, so they never reach a document.

import {
  isNonFileReference,
  joinWorkflowPath,
  localPathForm,
  looksAbsolutePath,
  projectScopedLocalPath,
  workflowFolderOf,
} from "../../bridge";
import { type OutputAsset } from "../../model";
import { isLocalPreviewUrl } from "../../outputs";
import { isPlainObject, putMember } from "../values";


/** The stored form of a path: relative when it lies in the folder, unchanged otherwise; nothing for an empty value. */
export function relativePathIn(folder: string | undefined, value: string | undefined): string | undefined {
  if (value === undefined || value === "") return undefined;
  if (folder === undefined) return value;
  if (!looksAbsolutePath(value) && projectScopedLocalPath(value) === undefined) return value;
  const local = localPathForm(value);
  const base = localPathForm(folder) ?? folder.replace(/\\/g, "/").replace(/\/+$/, "");
  const prefix = `${base}/`;
  return local !== undefined && local.startsWith(prefix) ? local.slice(prefix.length) : value;
}

/** The local form of a stored path: joined with the folder unless it already names something on its own. */
export function absolutePathIn(folder: string | undefined, value: string | undefined): string | undefined {
  if (value === undefined || value === "" || isNonFileReference(value) || looksAbsolutePath(value)) return value;
  return folder === undefined ? value : joinWorkflowPath(folder, value);
}

export type PathDirection = "relative" | "absolute";

export function relocatePath(folder: string | undefined, value: unknown, direction: PathDirection): unknown {
  if (typeof value !== "string") return value;
  return direction === "relative" ? relativePathIn(folder, value) : absolutePathIn(folder, value);
}

/** Sets a member, or removes it when the value is absent. */
export function setMember(target: Record<string, unknown>, key: string, value: unknown): void {
  if (value === undefined) delete target[key];
  else target[key] = value;
}

const keepableUrl = (value: unknown): boolean => typeof value === "string" && value !== "" && !isLocalPreviewUrl(value);

const PATH_URL_PAIRS = [
  ["path", "url"],
  ["thumbnailPath", "thumbnailUrl"],
  ["firstFramePath", "firstFrameUrl"],
  ["lastFramePath", "lastFrameUrl"],
] as const;

function relocateAssetIn(asset: OutputAsset, folder: string | undefined, direction: PathDirection): OutputAsset {
  const copy: Record<string, unknown> = { ...asset };
  for (const [pathKey, urlKey] of PATH_URL_PAIRS) {
    setMember(copy, pathKey, relocatePath(folder, copy[pathKey], direction));
    if (Object.hasOwn(copy, urlKey) && !keepableUrl(copy[urlKey])) delete copy[urlKey];
  }
  setMember(copy, "metadataPath", relocatePath(folder, copy.metadataPath, direction));
  // Whether this window's last edit reached the file is the session's to
  // know: a document opened later would write its older text over the file.
  delete copy.editUnwritten;
  return copy as unknown as OutputAsset;
}

/** A copy of an output with its paths made relative to (or absolute from) the document's folder and its preview URLs dropped. */
export function relocateAssetPaths(asset: OutputAsset, workflowPath: string, toRelative: boolean): OutputAsset {
  return relocateAssetIn(asset, workflowFolderOf(workflowPath), toRelative ? "relative" : "absolute");
}

export function relocateAssetsIn(
  assets: readonly OutputAsset[],
  folder: string | undefined,
  direction: PathDirection,
): OutputAsset[] {
  return assets.map((asset) => relocateAssetIn(asset, folder, direction));
}

/**
 * Metadata without local preview URLs, however deep: arrays keep their other
 * items, and an object left empty goes too, except the top-level one.
 */
export function withoutPreviewUrls(metadata: Record<string, unknown>): Record<string, unknown> {
  const clean = (value: unknown): unknown => {
    if (typeof value === "string") return isLocalPreviewUrl(value) ? undefined : value;
    if (Array.isArray(value)) return value.map(clean).filter((item) => item !== undefined);
    if (!isPlainObject(value)) return value;
    const kept = cleanMembers(value);
    return Object.keys(kept).length === 0 ? undefined : kept;
  };
  const cleanMembers = (object: Record<string, unknown>): Record<string, unknown> => {
    const kept: Record<string, unknown> = {};
    for (const [key, member] of Object.entries(object)) {
      const cleaned = clean(member);
      if (cleaned !== undefined) putMember(kept, key, cleaned);
    }
    return kept;
  };
  return cleanMembers(metadata);
}
