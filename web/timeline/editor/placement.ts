// Where a single clip lands when it is moved: the first of the track under the
// pointer and its own track that takes it.

import { clipCentre, clipDurationFrames, clipStartFrame, findTimelineClip, mainTrackIndex, normalizeFps, type Timeline } from "../model";
import { fitIntoGap, neighbourSpans } from "./gestures";

/** Where a single moved clip lands: the first of (target, own track) that takes it; null when nothing changes. */
export function placeSingleClip(
  timeline: Timeline,
  clipId: string,
  targetId: string,
  ownId: string,
  proposedFrame: number,
  magnet: boolean,
): { trackId: string; frame: number } | null {
  const fps = normalizeFps(timeline.fps);
  const found = findTimelineClip(timeline, clipId);
  if (!found) return null;
  const duration = clipDurationFrames(found.clip, fps);
  const main = mainTrackIndex(timeline, magnet);
  for (const trackId of targetId === ownId ? [ownId] : [targetId, ownId]) {
    const index = timeline.tracks.findIndex((track) => track.id === trackId);
    const track = timeline.tracks[index];
    if (track === undefined) continue;
    let frame: number | null = proposedFrame;
    if (index !== main) {
      const centre = trackId === ownId ? clipCentre(found.clip, fps) : proposedFrame + duration / 2;
      frame = fitIntoGap(neighbourSpans(track, clipId, fps), centre, proposedFrame, duration);
      if (frame === null && trackId === ownId) frame = proposedFrame;
    }
    if (frame === null) continue;
    if (trackId === found.track.id && frame === clipStartFrame(found.clip, fps)) return null;
    return { trackId, frame };
  }
  return null;
}
