// The outputs subsystem as the other features see it.

export {
  CLOUD_OUTPUT_CACHE_CHANGED_EVENT,
  PROJECT_OUTPUT_WRITTEN_EVENT,
  isLocalPreviewUrl,
  isMediaKind,
  notifyCloudOutputCacheChanged,
  notifyProjectOutputWritten,
  outputFromListedFile,
  pathHash36,
  refreshWorkflowOutputs,
  useOutputsStore,
  type OutputAsset,
  type OutputsStore,
  type ProjectOutputWrittenDetail,
} from "./outputsStore";
export { outputsService } from "./outputsService";
export {
  isVeo3Remixable,
  outputMetadataFields,
  parseOutputMetadata,
  readOutputMetadataForMedia,
  saveClientTimingToMetadata,
} from "./outputMetadata";
export {
  alignedLyricsOf,
  audioMetadataOf,
  findMusicItem,
  lyricsOf,
  mediaDurationOf,
  type AudioMetadata,
  type AudioMetadataSources,
} from "./audioMetadata";
export {
  activeLyricIndex,
  cleanLyricText,
  lyricTextLines,
  lyricTime,
  parseLrcLyrics,
  parseLyricLines,
  type LyricLine,
} from "./lyrics";
export {
  MISSING_WORKFLOW_PATH,
  serializeOutputDocument,
  writeOutputMediaFile,
  writeOutputMetadataDocument,
} from "./outputWriters";
export {
  audioUrlFromResult,
  extensionForContentType,
  firstText,
  firstUrl,
  imageUrlFromResult,
  normalizeStorageUrl,
  outputFileStem,
  outputIdSuffix,
  outputTextOf,
  urlExtension,
  urlFileName,
} from "./outputText";
export {
  createInputOutputAsset,
  createLocalTextOutputAsset,
  createMockOutputAsset,
  inferOutputKind,
  outputAssetFromRemote,
  outputAssetsFromRemoteTask,
  remoteOutputMetadata,
  type InputOutputOptions,
  type LocalTextOutputOptions,
  type MockOutputOptions,
  type OutputRunContext,
} from "./outputRecords";
export {
  EMPTY_DOWNLOAD,
  NO_DOWNLOADABLE_CONTENT,
  downloadOutputFrames,
  fetchOutputMedia,
  frameFileName,
  localizeOutputMedia,
  persistGeneratedOutput,
  persistLocalTextOutput,
  persistMockOutput,
  type FetchedMedia,
  type FrameSlot,
  type LocalTextPersistOptions,
  type MockPersistOptions,
  type StoredFrame,
  type StoredFrames,
} from "./persistOutputs";
export { setDownloadDiskGuard, type DownloadDiskGuard } from "./diskGuard";
export { allRemoteUrls, isUsableUrl, mainRemoteUrls, remoteUrlOf, storageUrlForKey } from "./remoteUrls";
export { cacheCloudMediaOnce, refreshLocalOutputs, useLocalOutputsStore, withLocalCopy, type LocalOutputsStore } from "./localOutputs";
export {
  COULD_NOT_DOWNLOAD,
  IMPORT_EXTENSIONS,
  NO_LOCAL_FILE_OR_URL,
  UNSUPPORTED_MEDIA,
  WORKFLOW_CHANGED,
  WORKFLOW_STORAGE_UNAVAILABLE,
  copyAssetIntoWorkflow,
  directInputAsset,
  draggedMediaFiles,
  ensureWorkflowUnchanged,
  importDroppedFile,
  importDroppedFiles,
  isFileDrag,
  mediaKindOfDrag,
  mediaKindOfFile,
  pickAndImportMedia,
  projectInputAsset,
  requireActiveWorkflowPath,
  type DirectInputOptions,
  type DraggedMediaFile,
  type ImportedFile,
  type ProjectInputOptions,
} from "./mediaImport";
export {
  cacheCloudThumbnail,
  cachedCloudThumbnailUrl,
  cloudListStorageKey,
  cloudOutputFromItem,
  fetchCloudOutputs,
  loadCloudOutputs,
  useCloudOutputsStore,
  type CloudKindFilter,
  type CloudOutputList,
  type CloudOutputsStore,
} from "./cloudOutputs";
