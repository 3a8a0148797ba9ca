// Storing results in the active workflow: each medium and its frame images in
// the `outputs` folder, each text as a file, and one metadata document per
// output beside them. Nothing stored is removed when a later step fails: the
// file shows in the next listing and the record stays without `metadataPath`.

import {
  downloadOutputMedia,
  type DownloadedMedia,
  type DownloadProgressCallback,
  type MediaKind,
  type ProjectFileEntry,
} from "../bridge";
import { getActiveWorkflowPath, notifyProjectOutputWritten } from "../model";
import type { LocalTextOutputOptions, OutputRunContext } from "./outputRecords";
import { documentUrl, previewUrlOf, useOutputsStore, type OutputAsset } from "./outputsStore";
import { extensionForContentType, outputTextOf, urlExtension } from "./outputText";
import { serializeOutputDocument, writeOutputMediaFile, writeOutputMetadataDocument } from "./outputWriters";
import { withoutUndefined, type JsonObject } from "./values";

export const NO_DOWNLOADABLE_CONTENT = "Generated output has no downloadable content.";
export const EMPTY_DOWNLOAD = "Downloaded output media is empty.";
const SCHEMA_VERSION = "1.0";
const PROGRESS_INTERVAL_MS = 100;

export type FrameSlot = "thumbnail" | "firstFrame" | "lastFrame";
const FRAME_SLOTS: readonly FrameSlot[] = ["thumbnail", "firstFrame", "lastFrame"];

export interface StoredFrame {
  path: string;
  previewUrl?: string;
  sizeBytes: number;
}

export type StoredFrames = Partial<Record<FrameSlot, StoredFrame>>;

export interface FetchedMedia {
  file: ProjectFileEntry;
  mimeType?: string | null;
  sha256?: string;
}

function workflowPathOf(given: string | null | undefined): string | null {
  return typeof given === "string" && given !== "" ? given : getActiveWorkflowPath();
}

/** Lower-case hex SHA-256, or undefined where the page has no digest function. */
async function sha256Of(bytes: Uint8Array<ArrayBuffer>): Promise<string | undefined> {
  const subtle = globalThis.crypto?.subtle;
  if (subtle === undefined) return undefined;
  const digest = new Uint8Array(await subtle.digest("SHA-256", bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

async function readWithProgress(response: Response, onProgress?: DownloadProgressCallback | null): Promise<Uint8Array<ArrayBuffer>> {
  const length = Number(response.headers.get("content-length"));
  const totalBytes = Number.isFinite(length) && length > 0 ? length : null;
  onProgress?.({ receivedBytes: 0, totalBytes });
  if (response.body === null) return new Uint8Array(await response.arrayBuffer());
  const pieces: Uint8Array[] = [];
  let received = 0;
  let lastReport = 0;
  const reader = response.body.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    pieces.push(value);
    received += value.length;
    const now = Date.now();
    if (now - lastReport >= PROGRESS_INTERVAL_MS) {
      lastReport = now;
      onProgress?.({ receivedBytes: received, totalBytes });
    }
  }
  const bytes = new Uint8Array(received);
  let offset = 0;
  for (const piece of pieces) {
    bytes.set(piece, offset);
    offset += piece.length;
  }
  return bytes;
}

/**
 * Downloads a medium into the workflow's `outputs` folder: natively (streamed,
 * with a free name) in the desktop application, else through the page.
 */
export async function fetchOutputMedia(
  workflowPath: string | null | undefined,
  name: string,
  kind: MediaKind,
  url: string,
  onProgress?: DownloadProgressCallback | null,
): Promise<FetchedMedia> {
  const native: DownloadedMedia | null = await downloadOutputMedia(workflowPath, name, kind, url, onProgress);
  if (native !== null) return native;
  const response = await fetch(url);
  if (!response.ok) throw new Error(`Download failed: ${response.status}`);
  const bytes = await readWithProgress(response, onProgress);
  if (bytes.length === 0 && kind !== "text") throw new Error(EMPTY_DOWNLOAD);
  const contentType = response.headers.get("content-type");
  const fileName =
    kind === "image" && urlExtension(name) === undefined
      ? `${name}.${extensionForContentType(contentType ?? "") ?? "png"}`
      : name;
  const file = await writeOutputMediaFile(workflowPath, fileName, kind, bytes);
  return withoutUndefined<FetchedMedia>({ file, mimeType: contentType ?? undefined, sha256: await sha256Of(bytes) });
}

/** The name of a frame image stored beside an output: cat.png gives cat_thumbnail.jpg for a .jpg URL. */
export function frameFileName(name: string, slot: FrameSlot, url: string): string {
  const last = name.split(/[/\\]/).at(-1) || "output";
  const dot = last.lastIndexOf(".");
  const stem = dot > 0 ? last.slice(0, dot) : last;
  const clean = stem.replace(/[^A-Za-z0-9_-]+/g, "_").replace(/^_+|_+$/g, "") || "output";
  const extension = urlExtension(url);
  return `${clean}_${slot}${extension === undefined ? "" : `.${extension}`}`;
}

function frameUrl(output: OutputAsset, slot: FrameSlot): string | undefined {
  const url = output[`${slot}Url`]?.trim();
  return url === "" ? undefined : url;
}

/** Stores the output's frame images one after another; a URL shared by two slots is fetched once. */
export async function downloadOutputFrames(output: OutputAsset, workflowPath: string | null | undefined): Promise<StoredFrames> {
  const fetched = new Map<string, StoredFrame | undefined>();
  const frames: StoredFrames = {};
  for (const slot of FRAME_SLOTS) {
    const url = frameUrl(output, slot);
    if (url === undefined) continue;
    if (!fetched.has(url)) {
      let stored: StoredFrame | undefined;
      try {
        const { file } = await fetchOutputMedia(workflowPath, frameFileName(output.name, slot, url), "image", url);
        stored = withoutUndefined<StoredFrame>({ path: file.path, previewUrl: await previewUrlOf(file.path), sizeBytes: file.sizeBytes });
      } catch (error) {
        console.warn("[Outputs] Failed to download output media for local persistence", url, error);
      }
      fetched.set(url, stored);
    }
    const stored = fetched.get(url);
    if (stored !== undefined) frames[slot] = stored;
  }
  return frames;
}

function hasMembers(object: JsonObject | undefined): object is JsonObject {
  return object !== undefined && Object.keys(object).length > 0;
}

function utf8(text: string): Uint8Array<ArrayBuffer> {
  return new TextEncoder().encode(text);
}

/** Stores a remote result, its frames and its metadata document; updates the record with the local paths. */
export async function persistGeneratedOutput(
  output: OutputAsset,
  context: OutputRunContext,
  onProgress?: DownloadProgressCallback | null,
): Promise<ProjectFileEntry> {
  const workflowPath = workflowPathOf(context.workflowPath);
  const text = output.kind === "text" ? outputTextOf(output) : undefined;
  const sourceUrl = output.url ?? output.firstFrameUrl ?? output.thumbnailUrl;
  let stored: FetchedMedia;
  if (text !== undefined) {
    const bytes = utf8(text);
    const file = await writeOutputMediaFile(workflowPath, output.name, "text", bytes);
    stored = withoutUndefined<FetchedMedia>({ file, mimeType: "text/plain", sha256: await sha256Of(bytes) });
  } else if (sourceUrl !== undefined) {
    stored = await fetchOutputMedia(workflowPath, output.name, output.kind, sourceUrl, onProgress);
  } else {
    throw new Error(NO_DOWNLOADABLE_CONTENT);
  }
  const { file } = stored;
  onProgress?.({ receivedBytes: file.sizeBytes, totalBytes: file.sizeBytes });

  // Frames are named after the file as stored: when the medium took a free
  // name (cat_2.png), cat_firstFrame.jpg may already belong to an earlier
  // result and the free name cat_firstFrame_2.jpg would no longer be hidden
  // from the listing.
  const frames = await downloadOutputFrames({ ...output, name: file.name }, workflowPath);
  const writtenAt = new Date().toISOString();
  const task = context.remoteTask;
  const document = {
    kind: "zuvi-studio.output-metadata",
    schemaVersion: SCHEMA_VERSION,
    writtenAt,
    nodeId: context.nodeId,
    nodeTitle: context.nodeTitle,
    createdBy: { taskId: task.taskId, nodeId: context.nodeId, nodeTitle: context.nodeTitle },
    request: context.executionRequest,
    // Stored as the service sent it: readers of the document may rely on members this build does not know.
    task: task.raw,
    taskPlan: context.apiTaskPlan ?? undefined,
    asset: {
      id: output.id,
      kind: output.kind,
      externalTaskId: output.externalTaskId,
      localPath: file.path,
      localFrames: {
        firstFramePath: frames.firstFrame?.path,
        lastFramePath: frames.lastFrame?.path,
        thumbnailPath: frames.thumbnail?.path,
      },
      mimeType: stored.mimeType,
      modelName: output.modelName,
      metadata: hasMembers(output.metadata) ? output.metadata : undefined,
      name: output.name,
      remote: {
        key: output.key,
        url: documentUrl(output.url),
        firstFrameKey: output.firstFrameKey,
        firstFrameUrl: documentUrl(output.firstFrameUrl),
        lastFrameKey: output.lastFrameKey,
        lastFrameUrl: documentUrl(output.lastFrameUrl),
        thumbnailKey: output.thumbnailKey,
        thumbnailUrl: documentUrl(output.thumbnailUrl),
        status: output.key !== undefined || output.url !== undefined ? "available" : "unknown",
        verifiedAt: writtenAt,
      },
      sha256: stored.sha256,
      sizeBytes: file.sizeBytes,
    },
  };
  const written = await writeOutputMetadataDocument(workflowPath, `${output.id}.json`, serializeOutputDocument(document));

  const preview = await previewUrlOf(file.path);
  const patch: Partial<OutputAsset> = {
    metadataPath: written.path,
    meta: `${context.nodeTitle} / API saved locally`,
    path: file.path,
    sizeBytes: file.sizeBytes,
    url: preview ?? output.url,
  };
  for (const slot of FRAME_SLOTS) {
    patch[`${slot}Path`] = frames[slot]?.path ?? output[`${slot}Path`];
    patch[`${slot}Url`] = frames[slot]?.previewUrl ?? output[`${slot}Url`];
  }
  useOutputsStore.getState().updateOutput(output.id, withoutUndefined(patch));
  return file;
}

export interface LocalTextPersistOptions extends LocalTextOutputOptions {
  workflowPath?: string | null;
}

/** Stores text made in the front end and its document, then announces the file. */
export async function persistLocalTextOutput(output: OutputAsset, options: LocalTextPersistOptions): Promise<ProjectFileEntry> {
  const workflowPath = workflowPathOf(options.workflowPath);
  const text = outputTextOf(output) ?? options.text;
  const stored = await writeOutputMediaFile(workflowPath, output.name, "text", utf8(text));
  const writtenAt = new Date().toISOString();
  const document = {
    kind: "zuvi-studio.local-text-output",
    schemaVersion: SCHEMA_VERSION,
    writtenAt,
    nodeId: options.nodeId,
    nodeTitle: options.nodeTitle,
    operation: options.operation,
    createdBy: { nodeId: options.nodeId, nodeTitle: options.nodeTitle },
    asset: {
      id: output.id,
      kind: "text",
      localPath: stored.path,
      metadata: hasMembers(output.metadata) ? output.metadata : undefined,
      name: output.name,
      remote: { status: "local-only", verifiedAt: writtenAt },
      sizeBytes: stored.sizeBytes,
    },
  };
  const written = await writeOutputMetadataDocument(workflowPath, `${output.id}.json`, serializeOutputDocument(document));
  useOutputsStore.getState().updateOutput(output.id, {
    meta: `${options.nodeTitle} / local saved`,
    metadataPath: written.path,
    path: stored.path,
    sizeBytes: stored.sizeBytes,
  });
  notifyProjectOutputWritten(stored.path);
  return stored;
}

export interface MockPersistOptions {
  workflowPath?: string | null;
  apiTaskPlan?: unknown;
  executionRequest?: unknown;
  kind: string;
  nodeId: string;
  nodeTitle: string;
}

/** Writes the document of a placeholder result; there is no media to store. */
export async function persistMockOutput(output: OutputAsset, options: MockPersistOptions): Promise<ProjectFileEntry> {
  const document = {
    kind: "zuvi-studio.mock-output",
    schemaVersion: SCHEMA_VERSION,
    writtenAt: new Date().toISOString(),
    mockMediaName: output.name,
    nodeId: options.nodeId,
    nodeTitle: options.nodeTitle,
    outputId: output.id,
    outputKind: output.kind,
    request: options.executionRequest,
    taskPlan: options.apiTaskPlan ?? undefined,
  };
  const written = await writeOutputMetadataDocument(
    workflowPathOf(options.workflowPath),
    `${output.id}.json`,
    serializeOutputDocument(document),
  );
  useOutputsStore.getState().updateOutput(output.id, {
    meta: `${options.nodeTitle} / mock metadata`,
    metadataPath: written.path,
    sizeBytes: written.sizeBytes,
  });
  return written;
}

/** Downloads a medium that only has a remote URL into the active workflow; no document is written. */
export async function localizeOutputMedia(output: OutputAsset): Promise<OutputAsset> {
  if (output.path !== undefined || output.kind === "text") return output;
  const url = output.url?.trim();
  if (url === undefined || url === "") return output;
  let file: ProjectFileEntry;
  try {
    ({ file } = await fetchOutputMedia(getActiveWorkflowPath(), output.name, output.kind, url));
  } catch (error) {
    console.warn("[Outputs] Failed to download output media for local persistence", url, error);
    return output;
  }
  const preview = await previewUrlOf(file.path);
  const patch: Partial<OutputAsset> = {
    path: file.path,
    sizeBytes: file.sizeBytes,
    remoteStatus: output.remoteStatus ?? "available",
    status: output.status === "new" ? "new" : "saved",
    url: preview ?? output.url,
  };
  useOutputsStore.getState().updateOutput(output.id, patch);
  notifyProjectOutputWritten(file.path);
  return { ...output, ...patch };
}
