// Shapes that cross the command boundary, as the native side writes and reads
// them. Keys and optional members mirror the native serializers exactly.

/** Kind of a file by its extension, as the native side decides it. */
export type FileKind = "image" | "video" | "audio" | "text" | "document" | "workflow";

/** Kind of a project tree node: a file kind, a folder, or a render under `exports`. */
export type ProjectNodeKind = FileKind | "folder" | "export";

/** The media kinds the bridge's pickers, MIME table and downloads know. */
export type MediaKind = "image" | "video" | "audio" | "text";

export interface WorkflowPackageFile {
  path: string;
  name: string;
  content: string;
}

export interface ProjectFileEntry {
  path: string;
  name: string;
  kind: FileKind | string;
  sizeBytes: number;
}

export interface ProjectTreeNode {
  id: string;
  name: string;
  kind: ProjectNodeKind | string;
  status?: string;
  children?: ProjectTreeNode[];
}

export interface LocalOutputEntry {
  path: string;
  name: string;
  kind: FileKind | string;
  sizeBytes: number;
  modifiedAtMs: number;
  workflowPath: string;
  workflowName: string;
  key?: string;
  thumbnailPath?: string;
  modelName?: string;
  metadataPath?: string;
}

export interface MediaProbeResult {
  durationSeconds: number | null;
}

export interface CopyProjectItemsResult {
  copied: ProjectTreeNode[];
}

export interface WorkflowTree {
  root: string;
  projectName: string;
  items: ProjectTreeNode[];
}

export interface ImportProjectFilesResult {
  imported: ProjectFileEntry[];
}

/** A whole file in memory; `bytes` holds one value 0..255 per byte. */
export interface OutputFileBytes {
  name: string;
  bytes: Uint8Array<ArrayBuffer>;
  contentType: string;
  sizeBytes: number;
}

/** A whole file as a Blob typed with its content type: uploaded or sliced without entering the page's heap. */
export interface OutputFileBlob {
  name: string;
  blob: Blob;
  contentType: string;
  sizeBytes: number;
}

export interface RenderTimelineResult {
  output: ProjectFileEntry;
  segmentCount: number;
  width: number;
  height: number;
  fps: number;
  skippedVisualClips: number;
  skippedAudioClips: number;
}

export interface TimelineMediaCacheResult {
  cacheKey: string;
  path: string;
  posterPath: string | null;
  thumbnailStripPath: string | null;
  waveformPeakPath: string | null;
  waveformPath: string | null;
  warning: string | null;
}

/** The media cache reply with the asset URLs the webview can load. */
export interface TimelineMediaCacheUrls extends TimelineMediaCacheResult {
  posterUrl?: string;
  thumbnailStripUrl?: string;
  waveformUrl?: string;
}

export interface DownloadedMedia {
  file: ProjectFileEntry;
  mimeType?: string | null;
  sha256: string;
}

export interface DownloadProgress {
  receivedBytes: number;
  totalBytes: number | null;
}

export interface DiskSpace {
  disk: string;
  freeBytes: number | null;
  low: boolean;
}

export interface StorageSpace {
  workflow: DiskSpace;
  cache: DiskSpace;
}

export type OutputStorageMode = "workflowSidecar";

export interface StorageSettingsUpdate {
  defaultWorkflowDir: string;
  outputMode: OutputStorageMode | string;
  cacheDir: string;
  tempDir: string;
  cacheLimitGb: number;
}

export interface ResolvedStorageSettings extends StorageSettingsUpdate {
  settingsPath: string;
}

export type FfmpegSource = "own" | "studio" | "none";

export interface FfmpegStatus {
  source: FfmpegSource;
  path: string | null;
  version: string | null;
  downloaded: boolean;
  downloadBytes: number;
  found: string | null;
}

export interface ProjectImportFileInput {
  name: string;
  sourcePath?: string;
  bytes?: number[];
}

export interface TimelineMediaCacheRequest {
  clipId?: string | null;
  durationSeconds?: number | null;
  frameCount?: number | null;
  kind: "image" | "video" | "audio" | string;
  path: string;
  waveformPeakCount?: number | null;
  workflowPath?: string | null;
}

/**
 * What the renderer reads of the front end's timeline. The timeline store's
 * own value carries many more members, which the native reader skips, so
 * the bridge accepts any object with at least these.
 */
export interface RenderTimelineAssetRef {
  path?: string | null;
  projectPath?: string | null;
  url?: string | null;
}

export interface RenderTimelineClip {
  asset?: RenderTimelineAssetRef | null;
  durationSeconds: number;
  kind: string;
  name: string;
  sourceInSeconds?: number | null;
  sourceOutSeconds?: number | null;
  startSeconds: number;
  volume?: number | null;
}

export interface RenderTimelineTrack {
  kind: string;
  hidden?: boolean | null;
  muted?: boolean | null;
  clips: readonly RenderTimelineClip[];
}

export interface RenderTimelineRequest {
  name: string;
  aspectRatio: string;
  durationSeconds: number;
  fps: number;
  resolution: string;
  tracks: readonly RenderTimelineTrack[];
}

/** A file chosen through `pickMediaFile`: a path on the desktop, bytes in a browser. */
export type PickedMediaFile =
  | { name: string; sourcePath: string }
  | { bytes: Uint8Array; name: string; previewUrl: string };

/** Bytes as the bridge accepts them from callers. */
export type ByteSource = Uint8Array | ArrayBuffer | readonly number[];

/** A file's content as a raw body: bytes, or a Blob that the engine streams as it lies. */
export type RawBytes = Uint8Array | ArrayBuffer | Blob;
