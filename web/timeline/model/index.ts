// The timeline record and the pure functions over it; no React and no store.

export * from "./timeline";
export * from "./frames";
export { contentEndFrame, mergeClipPatch, normalizeClip, normalizeDirectorClip, normalizeTimeline, touchTimeline } from "./normalize";
export {
  clipTrackKind,
  mainTrackIndex,
  moveClipToNewTrack,
  packMainTrack,
  renumberTracks,
  settleClip,
  type TrackKind,
} from "./tracks";
export { moveClips, reconcileSelection, selectableIds, splitClips, widenToGroups, type Selection, type SplitResult } from "./edits";
export { hasMedia, loadStoredTimeline } from "./load";
export { findDirectorClip, findTimelineClip, type FoundClip } from "./find";
export { newTimelineId, type TimelineIdPrefix } from "./ids";
