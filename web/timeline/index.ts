// The timeline subsystem as the other features see it.

export {
  createTimeline,
  findDirectorClip,
  findTimelineClip,
  formatTimecode,
  framesToSeconds,
  normalizeFps,
  secondsToFrames,
  snapSecondsToFrame,
  type ClipSource,
  type DirectorClip,
  type DirectorClipGenerator,
  type DirectorClipSource,
  type DirectorClipStatus,
  type FoundClip,
  type Timeline,
  type TimelineClip,
  type TimelineClipAsset,
  type TimelineTrack,
} from "./model";
export { connectTimelinePorts, type TimelinePorts } from "./ports";
export { HISTORY_LIMIT, useTimelineStore, type HistoryOptions, type NewClip, type TimelineStore } from "./timelineStore";
export { ClipInspectorCard, DirectorClipInspectorCard, type ClipInspectorCardProps, type DirectorClipInspectorCardProps } from "./cards";
export { ClipWaveform, type ClipWaveformProps } from "./waveform/ClipWaveform";
export {
  WAVEFORM_HEIGHT,
  WAVEFORM_WIDTH,
  readWaveformPeaks,
  shownPeaks,
  waveformPath,
  type WaveformView,
} from "./waveform/waveformPeaks";
export {
  TIMELINE_OUTPUT_DROP_EVENT,
  dropOutputOnTimeline,
  type TimelineOutputDropDetail,
} from "./outputDrop";
export { TimelineExportDialog, type ExportedFile, type TimelineExportDialogProps } from "./export/TimelineExportDialog";
export { TimelineEditor } from "./editor/TimelineEditor";
export { clipDefaultSeconds, clipFromDrop, directorClipFromTemplate } from "./editor/drops";
