// The timeline subsystem as the other features see it.

export { ClipInspectorCard } from "./cards/ClipInspectorCard";
export { DirectorClipInspectorCard } from "./cards/DirectorClipInspectorCard";
export { findDirectorClip, findTimelineClip } from "./model/find";
export {
  createTimeline,
  type DirectorClip,
  type DirectorClipGenerator,
  type DirectorClipSource,
  type DirectorClipStatus,
  type Timeline,
  type TimelineClip,
  type TimelineClipAsset,
  type TimelineTrack,
} from "./model/timeline";
export type { TimelineOutputDrop } from "./outputDrop";
export { connectTimelinePorts } from "./ports";
export { type TimelineAccess, timelineAccess, UNCONNECTED_TIMELINE } from "./timelineAccess";
export { useTimelineStore } from "./timelineStore";
