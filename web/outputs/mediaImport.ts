// Media entering a workflow: files dropped from the desktop, files picked for
// a node, and outputs of other workflows or of the cloud. Each is stored in
// the active workflow's `inputs` folder by content, and described by a record
// that the caller adds to the store.

import {
  downloadWorkflowDependency,
  importWorkflowMedia,
  lastPathSegment,
  looksAbsolutePath,
  pickMediaFile,
  readOutputFile,
  type DownloadProgressCallback,
  type MediaKind,
} from "../bridge";
import { getActiveWorkflowPath, resolveActiveWorkflowPath } from "../model";
import { downloadDiskGuard } from "./ports";
import { cacheCloudMediaOnce, withLocalCopy } from "./localOutputs";
import { readOutputMetadataForMedia } from "./outputMetadata";
import { isLocalPreviewUrl, previewUrlOf, type OutputAsset } from "./outputsStore";
import { mediaKindOfContentType } from "./outputText";
import { mainRemoteUrls } from "./remoteAvailability";
import { withoutUndefined } from "./values";

export const WORKFLOW_STORAGE_UNAVAILABLE = "Workflow storage is unavailable.";
export const WORKFLOW_CHANGED = "Workflow changed during import.";
export const UNSUPPORTED_MEDIA = "Unsupported media";
export const NO_LOCAL_FILE_OR_URL = "Media has no local file or download URL.";
export const COULD_NOT_DOWNLOAD = "Could not download media.";

export const IMPORT_EXTENSIONS: Readonly<Record<MediaKind, ReadonlySet<string>>> = {
  audio: new Set(["aac", "aiff", "flac", "m4a", "mp3", "ogg", "opus", "wav", "webm"]),
  image: new Set(["avif", "bmp", "gif", "jpeg", "jpg", "png", "tif", "tiff", "webp"]),
  text: new Set(["csv", "json", "md", "srt", "txt", "vtt"]),
  video: new Set(["avi", "m4v", "mkv", "mov", "mp4", "mpeg", "mpg", "webm", "wmv"]),
};

function kindOfMimeType(type: string, accepted: readonly MediaKind[]): MediaKind | undefined {
  const kind = mediaKindOfContentType(type);
  return kind !== undefined && accepted.includes(kind) ? kind : undefined;
}

/** The kind of a file by its MIME type, else by its extension in the caller's order of accepted kinds. */
export function mediaKindOfFile(file: Pick<File, "name" | "type">, accepted: readonly MediaKind[]): MediaKind | undefined {
  const byType = kindOfMimeType(file.type, accepted);
  if (byType !== undefined) return byType;
  const extension = file.name.slice(file.name.lastIndexOf(".") + 1).toLowerCase();
  return accepted.find((kind) => IMPORT_EXTENSIONS[kind].has(extension));
}

export function isFileDrag(transfer: Pick<DataTransfer, "types"> | null): boolean {
  return transfer !== null && Array.from(transfer.types).includes("Files");
}

function filesOf(transfer: DataTransfer): File[] {
  const files = Array.from(transfer.files);
  if (files.length > 0) return files;
  return Array.from(transfer.items)
    .filter((item) => item.kind === "file")
    .map((item) => item.getAsFile())
    .filter((file): file is File => file !== null);
}

/** The kind a drag would give, for hover feedback: names cannot be read until the drop. */
export function mediaKindOfDrag(transfer: DataTransfer, accepted: readonly MediaKind[]): MediaKind | undefined {
  for (const item of Array.from(transfer.items)) {
    if (item.kind !== "file") continue;
    const kind = kindOfMimeType(item.type, accepted);
    if (kind !== undefined) return kind;
  }
  for (const file of Array.from(transfer.files)) {
    const kind = mediaKindOfFile(file, accepted);
    if (kind !== undefined) return kind;
  }
  return undefined;
}

export interface DraggedMediaFile {
  file: File;
  kind: MediaKind;
}

export function draggedMediaFiles(transfer: DataTransfer, accepted: readonly MediaKind[]): DraggedMediaFile[] {
  return withKinds(filesOf(transfer), accepted);
}

function withKinds(files: readonly File[], accepted: readonly MediaKind[]): DraggedMediaFile[] {
  const kept: DraggedMediaFile[] = [];
  for (const file of files) {
    const kind = mediaKindOfFile(file, accepted);
    if (kind !== undefined) kept.push({ file, kind });
  }
  return kept;
}

/** Waits for the active workflow's storage path (a draft may still be on its way). */
export async function requireActiveWorkflowPath(): Promise<string> {
  const path = await resolveActiveWorkflowPath();
  if (path === null || path === "") throw new Error(WORKFLOW_STORAGE_UNAVAILABLE);
  return path;
}

/** Fails when the user switched workflows while an import ran. */
export function ensureWorkflowUnchanged(path: string): void {
  if (getActiveWorkflowPath() !== path) throw new Error(WORKFLOW_CHANGED);
}

/** The absolute path a dropped file carries: the desktop window gives every file dragged in from outside one. */
function absolutePathOf(file: File): string | undefined {
  const path = (file as File & { path?: unknown }).path;
  return typeof path === "string" && looksAbsolutePath(path) ? path : undefined;
}

export interface ImportedFile {
  kind: MediaKind;
  file: { name: string; kind: MediaKind; path: string; sizeBytes: number };
}

/**
 * Imports every file that has a kind, all at once; the first failure rejects
 * the whole drop. `onStored` hears of each file as soon as it is stored, so
 * that files stored before a failure can still be announced.
 */
export async function importDroppedFiles(
  files: readonly File[],
  accepted: readonly MediaKind[],
  onStored?: (stored: ImportedFile) => void,
): Promise<ImportedFile[]> {
  const kept = withKinds(files, accepted);
  if (kept.length === 0) return [];
  const workflowPath = await requireActiveWorkflowPath();
  return Promise.all(
    kept.map(async ({ file, kind }) => {
      const source = absolutePathOf(file);
      const stored =
        source !== undefined
          ? await importWorkflowMedia(workflowPath, file.name, source)
          : await importWorkflowMedia(workflowPath, file.name, null, file);
      const imported: ImportedFile = { kind, file: { name: file.name, kind, path: stored, sizeBytes: file.size } };
      onStored?.(imported);
      ensureWorkflowUnchanged(workflowPath);
      return imported;
    }),
  );
}

const t36Suffix = (): string =>
  `${Date.now().toString(36)}-${Array.from({ length: 6 }, () => Math.floor(Math.random() * 36).toString(36)).join("")}`;

export interface DirectInputOptions {
  kind: MediaKind;
  name: string;
  path: string;
  id?: string;
  sizeBytes?: number;
  previewUrl?: string;
}

export function directInputAsset(options: DirectInputOptions): OutputAsset {
  return withoutUndefined({
    createdAt: new Date().toISOString(),
    id: options.id ?? `project-input-${t36Suffix()}`,
    kind: options.kind,
    tone: options.kind,
    meta: `Direct / local ${options.kind}`,
    name: options.name,
    path: options.path,
    remoteStatus: "local-only",
    sizeBytes: options.sizeBytes,
    status: "new",
    url: options.previewUrl,
  });
}

export interface ProjectInputOptions {
  kind: MediaKind;
  name: string;
  path: string;
  id?: string;
  previewUrl?: string;
}

/** The record of a workflow file: text is read whole, media get a preview URL; both take what their document recorded. */
export async function projectInputAsset(options: ProjectInputOptions): Promise<OutputAsset> {
  const { kind, path } = options;
  let text: string | undefined;
  let sizeBytes: number | undefined;
  let url = options.previewUrl;
  if (kind === "text") {
    const file = await readOutputFile(path);
    text = new TextDecoder("utf-8", { ignoreBOM: false }).decode(file.bytes);
    sizeBytes = file.sizeBytes;
  } else {
    url ??= await previewUrlOf(path);
  }
  const found = (await readOutputMetadataForMedia(path)) ?? {};
  const metadata =
    text === undefined
      ? found.metadata
      : { ...found.metadata, outputText: text, output_text: text, text, transcript: text };
  return withoutUndefined({
    ...found,
    createdAt: new Date().toISOString(),
    id: options.id ?? `project-input-${t36Suffix()}`,
    kind,
    tone: kind,
    metadata,
    meta: `Project / local ${kind}${found.externalTaskId !== undefined ? " / recovered metadata" : ""}`,
    name: options.name,
    path,
    remoteStatus: found.remoteStatus ?? "local-only",
    sizeBytes,
    status: "new",
    url,
  });
}

async function assetOfStoredFile(kind: MediaKind, name: string, path: string, sizeBytes?: number): Promise<OutputAsset> {
  if (kind === "text") return projectInputAsset({ kind, name, path });
  return directInputAsset({ kind, name, path, sizeBytes, previewUrl: await previewUrlOf(path) });
}

export async function importDroppedFile(dropped: DraggedMediaFile): Promise<OutputAsset> {
  const [imported] = await importDroppedFiles([dropped.file], [dropped.kind]);
  if (imported === undefined) throw new Error(UNSUPPORTED_MEDIA);
  return assetOfStoredFile(imported.kind, imported.file.name, imported.file.path, imported.file.sizeBytes);
}

/** Asks for a file of the kind and imports it; undefined when the user cancels. */
export async function pickAndImportMedia(kind: MediaKind): Promise<OutputAsset | undefined> {
  const workflowPath = await requireActiveWorkflowPath();
  const picked = await pickMediaFile(kind);
  if (picked === null) return undefined;
  const stored =
    "sourcePath" in picked
      ? await importWorkflowMedia(workflowPath, picked.name, picked.sourcePath)
      : await importWorkflowMedia(workflowPath, picked.name, null, picked.bytes);
  const asset = await assetOfStoredFile(kind, picked.name, stored);
  ensureWorkflowUnchanged(workflowPath);
  return asset;
}

async function storeMedia(
  asset: OutputAsset,
  workflowPath: string,
  onProgress?: DownloadProgressCallback | null,
): Promise<string> {
  if (asset.path !== undefined) return importWorkflowMedia(workflowPath, asset.name, asset.path, null, onProgress);
  const text = asset.metadata?.text;
  if (asset.kind === "text" && typeof text === "string") {
    return importWorkflowMedia(workflowPath, asset.name, null, new TextEncoder().encode(text));
  }
  const [url] = mainRemoteUrls(asset);
  if (url === undefined) throw new Error(NO_LOCAL_FILE_OR_URL);
  if (/^https?:\/\//i.test(url) && !isLocalPreviewUrl(url)) {
    const cached = await cacheCloudMediaOnce(asset.key, url, onProgress);
    if (cached !== undefined) return importWorkflowMedia(workflowPath, asset.name, cached, null, onProgress);
    try {
      return await downloadWorkflowDependency(workflowPath, asset.name, url, onProgress);
    } catch (error) {
      return downloadDiskGuard().refuseDownloadOnLowDisk(error);
    }
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(COULD_NOT_DOWNLOAD);
  return importWorkflowMedia(workflowPath, asset.name, null, await response.blob());
}

const FRAME_MEMBERS = [
  ["firstFramePath", "firstFrameUrl"],
  ["lastFramePath", "lastFrameUrl"],
  ["thumbnailPath", "thumbnailUrl"],
] as const;

/**
 * Brings an output into a workflow: its medium, frames and document are
 * imported by content, so copying the same media twice stores one file. A
 * copy that lies elsewhere than the original gets a new id.
 */
export async function copyAssetIntoWorkflow(
  original: OutputAsset,
  workflowPath: string,
  onProgress?: DownloadProgressCallback | null,
): Promise<OutputAsset> {
  const asset = withLocalCopy(original);
  const stored = await storeMedia(asset, workflowPath, onProgress);
  const copy: OutputAsset = { ...asset, path: stored, url: await previewUrlOf(stored) };
  for (const [pathMember, urlMember] of FRAME_MEMBERS) {
    const framePath = asset[pathMember];
    if (framePath === undefined) continue;
    const storedFrame = await importWorkflowMedia(workflowPath, lastPathSegment(framePath), framePath);
    copy[pathMember] = storedFrame;
    copy[urlMember] = await previewUrlOf(storedFrame);
  }
  if (asset.metadataPath !== undefined) {
    copy.metadataPath = await importWorkflowMedia(workflowPath, "metadata.json", asset.metadataPath);
  }
  // Paths are compared exactly: on Linux two spellings of a name are two files.
  if (stored !== original.path || original.id.startsWith("cloud-cache-")) copy.id = crypto.randomUUID();
  return withoutUndefined(copy);
}
