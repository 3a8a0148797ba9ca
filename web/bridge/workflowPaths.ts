// Where a workflow document's folder is, and how references inside workflow
// documents map to local paths. Plain text functions: nothing here touches
// the file system.
//
// Documents travel between systems, so the Windows forms (drive letters, UNC
// prefixes, backslashes) are still read as paths; on this system a path
// prefix is compared exactly, since its file systems tell case apart.

import { looksAbsolutePath } from "./paths";

const PROJECT_PREFIX = "project|";
const URL_SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//;

const forwardSlashes = (text: string): string => text.replace(/\\/g, "/");

/** Text that names something other than a local file: a project item, an asset or blob URL, any URL. */
export function isNonFileReference(text: string): boolean {
  return (
    text.startsWith(PROJECT_PREFIX) || text.startsWith("asset:") || text.startsWith("blob:") || URL_SCHEME.test(text)
  );
}

/**
 * Joins a base folder and a relative path with '/': empty and "." segments
 * are skipped and ".." climbs, though never past the base's first segment.
 */
export function joinWorkflowPath(base: string, relative: string): string {
  const segments = forwardSlashes(base).split("/");
  // A root folder ("/", "C:/") ends in a separator that must not double.
  while (segments.length > 1 && segments.at(-1) === "") segments.pop();
  for (const segment of forwardSlashes(relative).split("/")) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") {
      if (segments.length > 1) segments.pop();
      continue;
    }
    segments.push(segment);
  }
  return segments.join("/");
}

/** The local path a "project|root|relative" reference stands for, or nothing when it is not one. */
export function projectScopedLocalPath(text: string): string | undefined {
  if (!text.startsWith(PROJECT_PREFIX)) return undefined;
  const pieces = text.split("|");
  const root = pieces[1] ?? "";
  const relative = pieces.slice(2).join("|");
  if (pieces.length < 3 || root === "" || relative === "") return undefined;
  return joinWorkflowPath(root, relative);
}

/** A local path with '/' separators and no trailing '/', or nothing for text that names no local path. */
export function localPathForm(text: string): string | undefined {
  const local = projectScopedLocalPath(text) ?? (looksAbsolutePath(text) && !isNonFileReference(text) ? text : undefined);
  return local === undefined ? undefined : forwardSlashes(local).replace(/\/+$/, "");
}

/** The folder of a workflow document, or nothing when the path names no local document. */
export function workflowFolderOf(workflowPath: string): string | undefined {
  const trimmed = workflowPath.trim();
  if (trimmed === "") return undefined;
  const path = localPathForm(trimmed);
  if (path === undefined) return undefined;
  const cut = path.lastIndexOf("/");
  if (cut < 0) return undefined;
  const folder = path.slice(0, cut);
  if (/^[A-Za-z]:$/.test(folder)) return `${folder}/`;
  // A document at the top of a '/'-rooted tree lies in "/" itself.
  return folder === "" ? "/" : folder;
}

/** The `outputs` folder beside a workflow document, in the document's own separator style. */
export function workflowOutputsFolder(workflowPath: string): string | undefined {
  const folder = workflowFolderOf(workflowPath);
  if (folder === undefined) return undefined;
  const outputs = `${folder.endsWith("/") ? folder.slice(0, -1) : folder}/outputs`;
  return /^[A-Za-z]:\//.test(outputs) || outputs.startsWith("//") ? outputs.replace(/\//g, "\\") : outputs;
}

/**
 * Whether a local path lies below a folder, compared component-wise: a path
 * that climbs with ".." or names no local file is never inside.
 */
export function isPathInFolder(path: string, folder: string): boolean {
  const local = localPathForm(path.trim());
  const base = localPathForm(folder.trim());
  if (local === undefined || base === undefined) return false;
  if (local.split("/").some((segment) => segment === "." || segment === "..")) return false;
  return local.startsWith(`${base}/`) && local.length > base.length + 1;
}
