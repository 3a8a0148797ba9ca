// What the clip and director slices' changes share: the magnet setting, the
// shortest length a clip keeps, structural changes settled by the track
// rules, and whether a merge changed anything.

import {
  clipDurationFrames,
  framesToSeconds,
  normalizeClip,
  normalizeTimeline,
  packMainTrack,
  renumberTracks,
  shortestClipFrames,
  type DirectorClip,
  type Placed,
  type Timeline,
  type TimelineClip,
} from "../model";
import { mainTrackMagnet } from "../ports";

export const magnet = mainTrackMagnet;

/** At least the shortest clip; the start is kept at frame 0 or later by normalisation. */
export function withinLimits<T extends Placed>(item: T, fps: number): T {
  const shortest = shortestClipFrames(fps);
  if (clipDurationFrames(item, fps) >= shortest) return item;
  return { ...item, durationFrames: shortest, durationSeconds: framesToSeconds(shortest, fps) };
}

export function clipWithinLimits(clip: TimelineClip, fps: number): TimelineClip {
  return withinLimits(normalizeClip(clip, fps), fps);
}

/** Structural changes end with the track rules and the magnet. */
export function settledAndPacked(timeline: Timeline, movedClipId?: string): Timeline {
  return packMainTrack(renumberTracks(normalizeTimeline(timeline)), movedClipId, magnet());
}

export function replaceClip(timeline: Timeline, clipId: string, map: (clip: TimelineClip) => TimelineClip): Timeline {
  return normalizeTimeline({
    ...timeline,
    tracks: timeline.tracks.map((track) =>
      track.clips.some((clip) => clip.id === clipId)
        ? { ...track, clips: track.clips.map((clip) => (clip.id === clipId ? map(clip) : clip)) }
        : track,
    ),
  });
}

export function replaceDirector(timeline: Timeline, id: string, map: (director: DirectorClip) => DirectorClip): Timeline {
  return normalizeTimeline({
    ...timeline,
    directorClips: timeline.directorClips.map((director) => (director.id === id ? map(director) : director)),
  });
}

/** Plain data equal member by member, whatever the order of the members. */
function sameData(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  const keys = Object.keys(left).filter((key) => left[key] !== undefined);
  if (keys.length !== Object.keys(right).filter((key) => right[key] !== undefined).length) return false;
  return keys.every((key) => sameData(left[key], right[key]));
}

/** Whether a merge left the timeline as it was (`updatedAt` does not count). */
export function sameContent(a: Timeline, b: Timeline): boolean {
  return sameData({ ...a, updatedAt: undefined }, { ...b, updatedAt: undefined });
}
