// The outputs subsystem as the other features see it.

export { alignedLyricsOf, lyricsOf } from "./audioMetadata";
export { cacheCloudThumbnail, cachedCloudThumbnailUrl, fetchCloudOutputs, loadCloudOutputs, useCloudOutputsStore } from "./cloudOutputs";
export { activeLyricIndex, type LyricLine, lyricTextLines } from "./lyrics";
export { mediaAspectRatioFor, rememberImageAspectRatio, rememberMediaAspectRatio } from "./mediaAspectRatios";
export {
  copyAssetIntoWorkflow,
  type DraggedMediaFile,
  draggedMediaFiles,
  ensureWorkflowUnchanged,
  importDroppedFile,
  importDroppedFiles,
  isFileDrag,
  mediaKindOfDrag,
  pickAndImportMedia,
  projectInputAsset,
  requireActiveWorkflowPath,
} from "./mediaImport";
export { outputMediaUrls, previewMediaPath } from "./mediaUrls";
export { clipSourceOfOutput, durationText } from "./OutputDetailsCard/outputDetails";
export { OutputDetailsCard } from "./OutputDetailsCard/OutputDetailsCard";
export { readOutputMetadataForMedia, saveClientTimingToMetadata } from "./outputMetadata";
export { outputDurationSeconds } from "./outputReaders";
export {
  createInputOutputAsset,
  createLocalTextOutputAsset,
  createMockOutputAsset,
  outputAssetsFromRemoteTask,
  type OutputRunContext,
} from "./outputRecords";
export { OutputContextMenu } from "./OutputsPanel/OutputContextMenu";
export { OutputTileContent } from "./OutputsPanel/OutputTileFace";
export { useVisibility } from "./OutputsPanel/useVisibility";
export { outputRecords, outputsService } from "./outputsService";
export {
  isLocalPreviewUrl,
  isMediaKind,
  notifyCloudOutputCacheChanged,
  previewUrlOf,
  refreshWorkflowOutputs,
  useOutputsStore,
} from "./outputsStore";
export { outputTextOf } from "./outputText";
export { serializeOutputDocument, writeOutputMetadataDocument } from "./outputWriters";
export {
  downloadOutputFrames,
  fetchOutputMedia,
  localizeOutputMedia,
  persistGeneratedOutput,
  persistLocalTextOutput,
  persistMockOutput,
} from "./persistOutputs";
export { connectOutputsPorts } from "./ports";
export { type PreparedInput, prepareRemoteInputs } from "./remoteAvailability";
export { runResultsService, type ClientTiming, type RunResult, type RunResults } from "./runResults";
export { decodeTaskResult, type RemoteOutput, type RemoteTaskResult } from "./taskResult";
export { firstTrimmed } from "./values";
