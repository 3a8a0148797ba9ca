// The track rules: numbering, the main track magnet, and settling a clip that
// landed on another.

import { clipDurationFrames, clipStartFrame, clipsOverlap, framesToSeconds, normalizeFps } from "./frames";
import { findTimelineClip } from "./find";
import { newTimelineId } from "./ids";
import { normalizeTimeline } from "./normalize";
import type { Timeline, TimelineClip, TimelineTrack } from "./timeline";

export type TrackKind = "video" | "audio";

/** Audio clips belong on audio tracks, pictures on video tracks; text has no track kind. */
export function clipTrackKind(clip: Pick<TimelineClip, "kind">): TrackKind | undefined {
  if (clip.kind === "audio") return "audio";
  return clip.kind === "image" || clip.kind === "video" ? "video" : undefined;
}

const isNumbered = (track: TimelineTrack): boolean => track.kind === "video" || track.kind === "audio";

function lastIndexOfKind(tracks: readonly TimelineTrack[], kind: TrackKind): number {
  return tracks.findLastIndex((track) => track.kind === kind);
}

/** Drops empty numbered tracks (but the last video and first audio track) and numbers the rest. */
export function renumberTracks(timeline: Timeline): Timeline {
  const { tracks } = timeline;
  const lastVideo = lastIndexOfKind(tracks, "video");
  const firstAudio = tracks.findIndex((track) => track.kind === "audio");
  const kept = tracks.filter(
    (track, index) => track.clips.length > 0 || index === lastVideo || index === firstAudio || !isNumbered(track),
  );
  const reserved = new Set(kept.filter((track) => !isNumbered(track)).map((track) => track.id));
  const ids = new Map<TimelineTrack, string>();
  const number = (list: readonly TimelineTrack[], letter: string) => {
    let next = 1;
    for (const track of list) {
      while (reserved.has(`${letter}${next}`)) next += 1;
      ids.set(track, `${letter}${next}`);
      next += 1;
    }
  };
  number(kept.filter((track) => track.kind === "video").reverse(), "V");
  number(kept.filter((track) => track.kind === "audio"), "A");
  let renamed = false;
  const next = kept.map((track) => {
    const id = ids.get(track);
    if (id === undefined || id === track.id) return track;
    renamed = true;
    return { ...track, id, name: `${track.kind === "video" ? "Video" : "Audio"} ${id.slice(1)}` };
  });
  if (!renamed && kept.length === tracks.length) return timeline;
  return { ...timeline, tracks: next };
}

function withTracks(timeline: Timeline, tracks: TimelineTrack[]): Timeline {
  return normalizeTimeline({ ...timeline, tracks });
}

function withoutClip(track: TimelineTrack, clipId: string): TimelineTrack {
  return { ...track, clips: track.clips.filter((clip) => clip.id !== clipId) };
}

/** The clip on a track of its own: a new top video track, or a new bottom audio track. */
export function moveClipToNewTrack(timeline: Timeline, clipId: string): Timeline {
  const found = findTimelineClip(timeline, clipId);
  const kind = found && clipTrackKind(found.clip);
  if (found === undefined || kind === undefined || found.track.locked) return timeline;
  const track: TimelineTrack = { id: newTimelineId("track"), kind, name: "", clips: [found.clip] };
  const rest = timeline.tracks.map((candidate, index) => (index === found.trackIndex ? withoutClip(candidate, clipId) : candidate));
  const tracks = kind === "video" ? [track, ...rest] : [...rest, track];
  return renumberTracks(withTracks(timeline, tracks));
}

/** The main track's index, -1 when the magnet is off or there is no video track. */
export function mainTrackIndex(timeline: Timeline, magnet: boolean): number {
  return magnet ? lastIndexOfKind(timeline.tracks, "video") : -1;
}

/** The clips of a track with some starts changed, seconds following. */
function withStarts(clips: readonly TimelineClip[], starts: ReadonlyMap<TimelineClip, number>, fps: number): TimelineClip[] {
  return clips.map((clip) => {
    const start = starts.get(clip);
    return start === undefined ? clip : { ...clip, startFrame: start, startSeconds: framesToSeconds(start, fps) };
  });
}

const sortedByStart = (clips: readonly TimelineClip[], fps: number): TimelineClip[] =>
  [...clips].sort((a, b) => clipStartFrame(a, fps) - clipStartFrame(b, fps));

/**
 * Moves the group members of a track by their group's shift as far as the
 * neighbours allow: leftward shifts from the left, then rightward from the right.
 */
function followGroupShifts(clips: TimelineClip[], shifts: ReadonlyMap<string, number>, fps: number): Map<TimelineClip, number> {
  const starts = clips.map((clip) => clipStartFrame(clip, fps));
  const durations = clips.map((clip) => clipDurationFrames(clip, fps));
  const shiftOf = (clip: TimelineClip) => (clip.groupId === undefined ? 0 : (shifts.get(clip.groupId) ?? 0));
  for (let index = 0; index < clips.length; index += 1) {
    const shift = shiftOf(clips[index]!);
    if (shift >= 0) continue;
    const floor = index > 0 ? starts[index - 1]! + durations[index - 1]! : 0;
    starts[index] = Math.min(starts[index]!, Math.max(starts[index]! + shift, floor));
  }
  for (let index = clips.length - 1; index >= 0; index -= 1) {
    const shift = shiftOf(clips[index]!);
    if (shift <= 0) continue;
    const ceiling = index < clips.length - 1 ? starts[index + 1]! - durations[index]! : Infinity;
    starts[index] = Math.max(starts[index]!, Math.min(starts[index]! + shift, ceiling));
  }
  const moved = new Map<TimelineClip, number>();
  clips.forEach((clip, index) => {
    if (starts[index] !== clipStartFrame(clip, fps)) moved.set(clip, starts[index]!);
  });
  return moved;
}

/**
 * The magnet: the main track's clips laid end to end from frame 0, a moved
 * clip put where its centre falls, and grouped clips elsewhere following.
 */
export function packMainTrack(timeline: Timeline, movedClipId: string | undefined, magnet: boolean): Timeline {
  const main = mainTrackIndex(timeline, magnet);
  const track = timeline.tracks[main];
  if (track === undefined || track.locked) return timeline;
  const fps = normalizeFps(timeline.fps);
  let order = sortedByStart(track.clips, fps);
  const moved = order.find((clip) => clip.id === movedClipId);
  if (moved !== undefined) {
    const rest = order.filter((clip) => clip !== moved);
    const centre = (clip: TimelineClip) => clipStartFrame(clip, fps) + clipDurationFrames(clip, fps) / 2;
    const position = rest.filter((clip) => centre(clip) < centre(moved)).length;
    order = [...rest.slice(0, position), moved, ...rest.slice(position)];
  }
  const starts = new Map<TimelineClip, number>();
  const shifts = new Map<string, number>();
  let cursor = 0;
  for (const clip of order) {
    const shift = cursor - clipStartFrame(clip, fps);
    if (shift !== 0) {
      starts.set(clip, cursor);
      if (clip.groupId !== undefined && !shifts.has(clip.groupId)) shifts.set(clip.groupId, shift);
    }
    cursor += clipDurationFrames(clip, fps);
  }
  let changed = starts.size > 0;
  const tracks = timeline.tracks.map((candidate, index) => {
    if (index === main) return starts.size > 0 ? { ...candidate, clips: withStarts(candidate.clips, starts, fps) } : candidate;
    if (candidate.locked || !candidate.clips.some((clip) => clip.groupId !== undefined && shifts.has(clip.groupId))) return candidate;
    const followed = followGroupShifts(sortedByStart(candidate.clips, fps), shifts, fps);
    if (followed.size === 0) return candidate;
    changed = true;
    return { ...candidate, clips: withStarts(candidate.clips, followed, fps) };
  });
  return changed ? withTracks(timeline, tracks) : timeline;
}

/**
 * A clip that overlaps another on its track goes to the nearest free track
 * of its kind (above for pictures, below for sound), else to a new one. The
 * main track is left to the magnet.
 */
export function settleClip(timeline: Timeline, clipId: string, magnet: boolean): Timeline {
  const found = findTimelineClip(timeline, clipId);
  const kind = found && clipTrackKind(found.clip);
  if (found === undefined || kind === undefined) return renumberTracks(timeline);
  const { clip, track, trackIndex } = found;
  const fps = normalizeFps(timeline.fps);
  const overlapsOn = (candidate: TimelineTrack) =>
    candidate.clips.some((other) => other.id !== clip.id && clipsOverlap(other, clip, fps));
  if (track.kind !== kind || track.locked || trackIndex === mainTrackIndex(timeline, magnet) || !overlapsOn(track)) {
    return renumberTracks(timeline);
  }
  const candidates =
    kind === "video"
      ? timeline.tracks.slice(0, trackIndex).map((_, offset) => trackIndex - 1 - offset)
      : timeline.tracks.slice(trackIndex + 1).map((_, offset) => trackIndex + 1 + offset);
  const target = candidates.find((index) => {
    const candidate = timeline.tracks[index]!;
    return candidate.kind === kind && !candidate.locked && !overlapsOn(candidate);
  });
  if (target === undefined) return moveClipToNewTrack(timeline, clipId);
  const tracks = timeline.tracks.map((candidate, index) => {
    if (index === trackIndex) return withoutClip(candidate, clipId);
    return index === target ? { ...candidate, clips: [...candidate.clips, clip] } : candidate;
  });
  return renumberTracks(withTracks(timeline, tracks));
}
