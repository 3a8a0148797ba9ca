// What the context menu of an output does: open, save a copy, reveal, delete.
// Each action throws on failure; the menu turns that into one status message.

import {
  confirmDeleteOutput,
  copyOutputFile,
  deleteOutputFile,
  downloadUrlToFile,
  openExternalUrl,
  isPathInFolder,
  openOutputFile,
  pickOutputSavePath,
  revealOutputFile,
  workflowFolderOf,
} from "../../bridge";
import { getActiveWorkflowPath } from "../../model";
import { useOutputsStore, type OutputAsset } from "../outputsStore";
import { allRemoteUrls, remoteUrlOf } from "../remoteAvailability";

export type OutputAction = "open" | "save" | "openInFolder" | "delete";

/** English labels, as the developer log names the actions. */
export const OUTPUT_ACTION_LABELS: Readonly<Record<OutputAction, string>> = {
  open: "Open",
  save: "Save",
  openInFolder: "Open File in Folder",
  delete: "Delete",
};

function lastSegment(text: string): string {
  const bare = text.split(/[?#]/, 1)[0] ?? "";
  return bare.split(/[\\/]/).at(-1) ?? "";
}

const NAMED_FILE = /\.[A-Za-z0-9]{1,8}$/;

/** The file name a save dialog proposes: the first candidate whose last segment has an extension. */
export function suggestedSaveName(output: OutputAsset): string {
  const candidates = [
    output.name,
    output.path,
    output.url,
    output.key,
    output.thumbnailUrl,
    output.thumbnailKey,
    output.firstFrameUrl,
    output.firstFrameKey,
  ];
  for (const candidate of candidates) {
    if (candidate === undefined) continue;
    const segment = lastSegment(candidate);
    if (NAMED_FILE.test(segment)) return segment;
  }
  return output.name;
}

export async function openOutput(output: OutputAsset): Promise<void> {
  const url = remoteUrlOf(output);
  if (output.path === undefined) {
    if (url !== undefined) await openExternalUrl(url);
    return;
  }
  try {
    await openOutputFile(output.path);
  } catch (error) {
    if (url === undefined) throw error;
    console.warn("[Outputs] Local output open failed, falling back to URL", error);
    await openExternalUrl(url);
  }
}

async function saveFromUrls(output: OutputAsset, target: string): Promise<boolean> {
  let lastFailure: unknown;
  const urls = allRemoteUrls(output);
  for (const url of urls) {
    try {
      await downloadUrlToFile(url, target);
      return true;
    } catch (error) {
      console.warn("[Outputs] URL output save failed", url, error);
      lastFailure = error;
    }
  }
  if (urls.length > 0) throw lastFailure;
  return false;
}

export async function saveOutput(output: OutputAsset): Promise<void> {
  const target = await pickOutputSavePath(suggestedSaveName(output));
  if (target === null) return;
  let saved = false;
  if (output.path !== undefined) {
    try {
      await copyOutputFile(output.path, target);
      saved = true;
    } catch (error) {
      console.warn("[Outputs] Local output copy failed, falling back to URL download", error);
    }
  }
  if (!saved) saved = await saveFromUrls(output, target);
  // The copy is the user's own file: the record keeps pointing into the
  // workflow, so that nothing done to the output later reaches the copy.
  if (saved) useOutputsStore.getState().updateOutput(output.id, { status: "saved" });
}

export async function revealOutput(output: OutputAsset): Promise<void> {
  if (output.path !== undefined) await revealOutputFile(output.path);
}

/** Whether a file belongs to the active workflow's folder, the only place Delete removes files from. */
function inActiveWorkflow(path: string): boolean {
  const folder = workflowFolderOf(getActiveWorkflowPath() ?? "");
  if (folder !== undefined && isPathInFolder(path, folder)) return true;
  console.warn("[Outputs] Kept a file outside the workflow folder", path);
  return false;
}

/**
 * The media file, then its metadata document (a failure there is only
 * logged), then the record. Files outside the workflow folder stay.
 */
export async function deleteOutput(output: OutputAsset): Promise<void> {
  if (!(await confirmDeleteOutput(output.name))) return;
  if (output.path !== undefined && inActiveWorkflow(output.path)) await deleteOutputFile(output.path);
  if (output.metadataPath !== undefined && inActiveWorkflow(output.metadataPath)) {
    try {
      await deleteOutputFile(output.metadataPath);
    } catch (error) {
      console.warn("[Outputs] Failed to delete output metadata", error);
    }
  }
  useOutputsStore.getState().removeOutput(output.id);
}

export const OUTPUT_ACTIONS: Readonly<Record<OutputAction, (output: OutputAsset) => Promise<void>>> = {
  open: openOutput,
  save: saveOutput,
  openInFolder: revealOutput,
  delete: deleteOutput,
};
