// Pictures, waveforms and local copies of the timeline clips' media.

export { ClipMedia, type ClipMediaProps } from "./ClipMedia";
export { useTimelineMedia } from "./useTimelineMedia";
export { frameCountForDuration, peakCountForDuration } from "./mediaKeys";
export { probeMediaSeconds } from "./probe";
export { localizeClipMedia } from "./remoteMedia";
