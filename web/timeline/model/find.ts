import type { DirectorClip, Timeline, TimelineClip, TimelineTrack } from "./timeline";

export interface FoundClip {
  clip: TimelineClip;
  track: TimelineTrack;
  trackIndex: number;
}

export function findTimelineClip(timeline: Timeline, clipId: string): FoundClip | undefined {
  for (const [trackIndex, track] of timeline.tracks.entries()) {
    const clip = track.clips.find((candidate) => candidate.id === clipId);
    if (clip !== undefined) return { clip, track, trackIndex };
  }
  return undefined;
}

export function findDirectorClip(timeline: Timeline, clipId: string): DirectorClip | undefined {
  return timeline.directorClips.find((director) => director.id === clipId);
}
