// Where the timeline's own Inspector cards go: a selected director clip
// first, then a selected clip with its track; else the node card below
// keeps its place.

import type { ReactNode } from "react";

import { ClipInspectorCard, DirectorClipInspectorCard, findDirectorClip, findTimelineClip, type Timeline } from "../../timeline";

export function timelineSelectionCard(timeline: Timeline, selectedClipId: string | null): ReactNode {
  if (selectedClipId === null) return null;
  const director = findDirectorClip(timeline, selectedClipId);
  if (director !== undefined) return <DirectorClipInspectorCard key={director.id} director={director} fps={timeline.fps} />;
  const found = findTimelineClip(timeline, selectedClipId);
  if (found === undefined) return null;
  return <ClipInspectorCard key={found.clip.id} clip={found.clip} track={found.track} fps={timeline.fps} />;
}
