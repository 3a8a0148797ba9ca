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
