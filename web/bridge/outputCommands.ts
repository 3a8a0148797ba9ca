// Output files of a workflow, their metadata documents and the cloud-media cache.

import { invokeCommand, isDesktopApp } from "./host";
import {
  hasInMemoryFile,
  inMemoryFile,
  keepInMemoryFile,
  storeBrowserMetadata,
  toUint8Array,
  utf8Length,
} from "./browserFiles";
import { decodeFileBlob, decodeFileBytes } from "./fileBytes";
import { joinPath, lastPathSegment, mimeTypeForPath, sanitizeFileName } from "./paths";
import { workflowOutputsFolder } from "./workflowPaths";
import { progressChannel, type DownloadProgressCallback } from "./progress";
import { destinationHeader } from "./workflowCommands";
import type {
  LocalOutputEntry,
  MediaKind,
  OutputFileBlob,
  OutputFileBytes,
  ProjectFileEntry,
  RawBytes,
  WorkflowPackageFile,
} from "./types";

export const READ_OUTPUT_DESKTOP_ONLY = "Reading local output files requires the desktop app.";
export const OUTPUT_METADATA_FOLDER = ".zuvi/metadata/outputs";

export const MISSING_WORKFLOW_FOLDER = "Missing workflow folder";
/** The header of an output write's raw body: [workflow path, file name]. */
export const WORKFLOW_OUTPUT_HEADER = "x-workflow-output";

function browserOutputsFolder(workflowPath: string): string {
  const folder = workflowOutputsFolder(workflowPath);
  if (folder === undefined) throw new Error(MISSING_WORKFLOW_FOLDER);
  return folder;
}

/** The n-th candidate of a name taken: "clip_2.png", or "notes_2" without an extension. */
export function numberedFileName(name: string, n: number): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? `${name.slice(0, dot)}_${n}${name.slice(dot)}` : `${name}_${n}`;
}

/**
 * Stores bytes in the workflow's `outputs` folder under a free name. In the
 * desktop application they go as the command's raw body (a Blob as it lies),
 * never as JSON numbers, and the shell writes them as they arrive.
 */
export async function writeWorkflowOutputBinaryFile(
  workflowPath: string,
  name: string,
  kind: MediaKind | string,
  bytes: RawBytes,
): Promise<ProjectFileEntry> {
  if (isDesktopApp()) {
    return invokeCommand<ProjectFileEntry>("write_workflow_output_binary_file", bytes, {
      headers: { [WORKFLOW_OUTPUT_HEADER]: destinationHeader(workflowPath, name) },
    });
  }
  const cleanName = sanitizeFileName(name);
  const folder = browserOutputsFolder(workflowPath);
  let finalName = cleanName;
  let path = joinPath(folder, finalName);
  for (let n = 2; hasInMemoryFile(path); n += 1) {
    finalName = numberedFileName(cleanName, n);
    path = joinPath(folder, finalName);
  }
  const content = bytes instanceof Blob ? new Uint8Array(await bytes.arrayBuffer()) : toUint8Array(bytes);
  keepInMemoryFile(path, finalName, content, mimeTypeForPath(cleanName, kind));
  return { kind, name: finalName, path, sizeBytes: content.length };
}

export async function writeWorkflowAssetMetadataFile(
  workflowPath: string,
  name: string,
  content: string,
): Promise<ProjectFileEntry> {
  if (isDesktopApp()) {
    return invokeCommand<ProjectFileEntry>("write_workflow_asset_metadata_file", { content, name, workflowPath });
  }
  const base = sanitizeFileName(name.replace(/\.zvw$/i, ""));
  const fileName = base.toLowerCase().endsWith(".json") ? base : `${base}.json`;
  const path = joinPath(browserOutputsFolder(workflowPath), `${OUTPUT_METADATA_FOLDER}/${fileName}`);
  storeBrowserMetadata(path, content);
  return { kind: "document", name: lastPathSegment(path), path, sizeBytes: utf8Length(content) };
}

export async function listWorkflowOutputFiles(workflowPath: string): Promise<ProjectFileEntry[]> {
  if (!isDesktopApp()) {
    return [];
  }
  return invokeCommand<ProjectFileEntry[]>("list_workflow_output_files", { workflowPath });
}

/** Outputs of one workflow, or of every workflow in the default folder without a path. */
export async function listLocalOutputs(workflowPath?: string | null): Promise<LocalOutputEntry[]> {
  if (!isDesktopApp()) {
    return [];
  }
  return invokeCommand<LocalOutputEntry[]>("list_local_outputs", { workflowPath: workflowPath ?? null });
}

function browserOutputFile(path: string): OutputFileBytes {
  const entry = inMemoryFile(path);
  if (entry === undefined) {
    throw new Error(READ_OUTPUT_DESKTOP_ONLY);
  }
  return {
    name: entry.name,
    bytes: new Uint8Array(entry.bytes),
    contentType: entry.contentType,
    sizeBytes: entry.bytes.length,
  };
}

export async function readOutputFile(path: string): Promise<OutputFileBytes> {
  if (isDesktopApp()) {
    return decodeFileBytes(await invokeCommand<ArrayBuffer>("read_output_file", { path }));
  }
  return browserOutputFile(path);
}

/** The same file as a Blob, for an upload: its bytes never enter the page's heap. */
export async function readOutputFileBlob(path: string): Promise<OutputFileBlob> {
  if (isDesktopApp()) {
    return decodeFileBlob(await invokeCommand<Blob>("read_output_file", { path }, { blobReply: true }));
  }
  const { bytes, ...record } = browserOutputFile(path);
  return { ...record, blob: new Blob([bytes], { type: record.contentType }) };
}

export async function readProjectOutputMetadataForMedia(path: string): Promise<WorkflowPackageFile | null> {
  if (!isDesktopApp()) {
    return null;
  }
  const found = await invokeCommand<WorkflowPackageFile | null>("read_project_output_metadata_for_media", { path });
  return found ?? null;
}

export async function openOutputFile(path: string): Promise<void> {
  if (isDesktopApp()) {
    await invokeCommand<null>("open_output_file", { path });
  }
}

export async function revealOutputFile(path: string): Promise<void> {
  if (isDesktopApp()) {
    await invokeCommand<null>("reveal_output_file", { path });
  }
}

export async function copyOutputFile(sourcePath: string, targetPath: string): Promise<void> {
  if (isDesktopApp()) {
    await invokeCommand<null>("copy_output_file", { sourcePath, targetPath });
  }
}

export async function deleteOutputFile(path: string): Promise<void> {
  if (isDesktopApp()) {
    await invokeCommand<null>("delete_output_file", { path });
  }
}

/** Downloads cloud media into the cache folder; resolves with the cached file's path. */
export async function cacheCloudMedia(
  key: string,
  url: string,
  onProgress?: DownloadProgressCallback | null,
): Promise<string | null> {
  if (!isDesktopApp()) {
    return null;
  }
  return invokeCommand<string>("cache_cloud_media", { key, url, onProgress: progressChannel(onProgress) });
}
