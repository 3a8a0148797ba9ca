// Workflow documents and the media they depend on. These wrappers make no
// desktop test: without the shell they reject.

import { invokeCommand } from "./host";
import { toUint8Array } from "./browserFiles";
import { progressChannel, type DownloadProgressCallback } from "./progress";
import type { ByteSource, WorkflowPackageFile } from "./types";

export const MISSING_MEDIA_DATA = "Missing media data.";
export const WORKFLOW_IMPORT_HEADER = "x-workflow-import";

export async function ensureWorkflowDraft(path: string): Promise<string> {
  return invokeCommand<string>("ensure_workflow_draft", { path });
}

export async function openWorkflowPackage(path: string): Promise<WorkflowPackageFile> {
  return invokeCommand<WorkflowPackageFile>("open_workflow_package", { path });
}

/** Saves the document (and its media, for a new destination); resolves with the path written. */
export async function saveWorkflowPackage(source: string, destination: string, content: string): Promise<string> {
  return invokeCommand<string>("save_workflow_package", { source, destination, content });
}

export async function downloadWorkflowDependency(
  workflowPath: string,
  name: string,
  url: string,
  onProgress?: DownloadProgressCallback | null,
): Promise<string> {
  return invokeCommand<string>("download_workflow_dependency", {
    workflowPath,
    name,
    url,
    onProgress: progressChannel(onProgress),
  });
}

/**
 * JSON text that survives as a header value: every character outside
 * printable ASCII becomes a \u escape of its UTF-16 code unit, so a character
 * beyond the Basic Multilingual Plane becomes two escapes.
 */
export function escapeHeaderJson(json: string): string {
  return json.replace(/[^\x20-\x7e]/g, (unit) => `\\u${unit.charCodeAt(0).toString(16).padStart(4, "0")}`);
}

/** The header of a raw-body command that names where its body goes: the JSON array [place, name], escaped. */
export function destinationHeader(place: string, name: string): string {
  return escapeHeaderJson(JSON.stringify([place, name]));
}

/**
 * Stores a media file in the workflow's `inputs` folder under its content
 * hash: copied from a source path when one is given, else sent as bytes. A
 * Blob (a dropped File) is sent as it is, so the engine streams it to the
 * shell without the page reading it first.
 */
export async function importWorkflowMedia(
  workflowPath: string,
  name: string,
  sourcePath?: string | null,
  bytes?: ByteSource | Blob | null,
  onProgress?: DownloadProgressCallback | null,
): Promise<string> {
  if (typeof sourcePath === "string" && sourcePath.length > 0) {
    return invokeCommand<string>("import_workflow_dependency", {
      workflowPath,
      name,
      path: sourcePath,
      onProgress: onProgress ? progressChannel(onProgress) : null,
    });
  }
  if (bytes === undefined || bytes === null) {
    throw new Error(MISSING_MEDIA_DATA);
  }
  return invokeCommand<string>("import_workflow_bytes", bytes instanceof Blob ? bytes : toUint8Array(bytes), {
    headers: { [WORKFLOW_IMPORT_HEADER]: destinationHeader(workflowPath, name) },
  });
}
