// The front end's one road for storing an output's media and its metadata
// document in a workflow. Both refuse a missing workflow before anything is
// sent, so that nothing lands beside an unknown or default folder.

import {
  writeWorkflowAssetMetadataFile,
  writeWorkflowOutputBinaryFile,
  type MediaKind,
  type ProjectFileEntry,
  type RawBytes,
} from "../bridge";

export const MISSING_WORKFLOW_PATH = "Missing workflow storage path.";

function requirePath(workflowPath: string | null | undefined): string {
  if (typeof workflowPath !== "string" || workflowPath.trim() === "") throw new Error(MISSING_WORKFLOW_PATH);
  return workflowPath;
}

/** Documents are stored as two-space indented JSON; the native side reorders and rewrites paths. */
export function serializeOutputDocument(document: unknown): string {
  return JSON.stringify(document, null, 2);
}

// The write of each document still on its way, by workflow and name. The
// native side writes documents off its main thread, where two writes of one
// document could land in either order; the later call must be the one that
// stays, so a write of a document waits until the one before it has landed.
const metadataWrites = new Map<string, Promise<unknown>>();

export async function writeOutputMetadataDocument(
  workflowPath: string | null | undefined,
  name: string,
  content: string,
): Promise<ProjectFileEntry> {
  const path = requirePath(workflowPath);
  const key = JSON.stringify([path, name]);
  const before = metadataWrites.get(key) ?? Promise.resolve();
  const written = before.catch(() => undefined).then(() => writeWorkflowAssetMetadataFile(path, name, content));
  metadataWrites.set(key, written);
  try {
    return await written;
  } finally {
    if (metadataWrites.get(key) === written) metadataWrites.delete(key);
  }
}

export async function writeOutputMediaFile(
  workflowPath: string | null | undefined,
  name: string,
  kind: MediaKind,
  bytes: RawBytes,
): Promise<ProjectFileEntry> {
  return writeWorkflowOutputBinaryFile(requirePath(workflowPath), name, kind, bytes);
}
