// Edits over several clips at once: shifting, splitting, and keeping the
// selection to clips that may be selected.

import { clipEndFrame, clipInFrame, clipStartFrame, normalizeFps, secondsToFrames } from "./frames";
import { newTimelineId } from "./ids";
import { normalizeTimeline } from "./normalize";
import { mainTrackIndex } from "./tracks";
import type { Timeline, TimelineClip } from "./timeline";

/**
 * Shifts the clips of unlocked tracks by whole frames; none goes before frame
 * 0, and off the main track none passes a neighbour that stays.
 */
export function moveClips(timeline: Timeline, clipIds: readonly string[], deltaSeconds: number, magnet: boolean): Timeline {
  const fps = normalizeFps(timeline.fps);
  const ids = new Set(clipIds);
  const moving = timeline.tracks.flatMap((track) => (track.locked ? [] : track.clips.filter((clip) => ids.has(clip.id))));
  if (moving.length === 0) return timeline;
  let delta = Number.isFinite(deltaSeconds) ? Math.round(deltaSeconds * fps) : 0;
  delta = Math.max(delta, -Math.min(...moving.map((clip) => clipStartFrame(clip, fps))));
  const main = mainTrackIndex(timeline, magnet);
  timeline.tracks.forEach((track, index) => {
    if (index === main || track.locked) return;
    const own = track.clips.filter((clip) => ids.has(clip.id));
    const still = track.clips.filter((clip) => !ids.has(clip.id));
    for (const clip of own) {
      const start = clipStartFrame(clip, fps);
      const end = clipEndFrame(clip, fps);
      for (const other of still) {
        if (delta < 0 && clipEndFrame(other, fps) <= start) delta = Math.max(delta, clipEndFrame(other, fps) - start);
        if (delta > 0 && clipStartFrame(other, fps) >= end) delta = Math.min(delta, clipStartFrame(other, fps) - end);
      }
    }
  });
  if (delta === 0) return timeline;
  const movingSet = new Set(moving);
  const tracks = timeline.tracks.map((track) =>
    track.clips.some((clip) => movingSet.has(clip))
      ? {
          ...track,
          clips: track.clips.map((clip) =>
            movingSet.has(clip) ? { ...clip, startFrame: clipStartFrame(clip, fps) + delta } : clip,
          ),
        }
      : track,
  );
  return normalizeTimeline({ ...timeline, tracks });
}

export interface SplitResult {
  timeline: Timeline;
  /** The new right-hand clips, in track order. */
  rightIds: string[];
}

/** Splits each listed clip of an unlocked track that the time falls strictly inside. */
export function splitClips(timeline: Timeline, clipIds: readonly string[], seconds: number): SplitResult {
  const fps = normalizeFps(timeline.fps);
  const cut = secondsToFrames(seconds, fps);
  const ids = new Set(clipIds);
  const groups = new Map<string, string>();
  const rightIds: string[] = [];
  const tracks = timeline.tracks.map((track) => {
    if (track.locked) return track;
    const clips = track.clips.flatMap((clip) => {
      const start = clipStartFrame(clip, fps);
      const end = clipEndFrame(clip, fps);
      if (!ids.has(clip.id) || !(start < cut && cut < end)) return [clip];
      const leftFrames = Math.max(1, cut - start);
      const speed = Math.max(0.01, typeof clip.speed === "number" && Number.isFinite(clip.speed) ? clip.speed : 1);
      const point = (clipInFrame(clip, fps) ?? 0) + Math.round(leftFrames * speed);
      const left: TimelineClip = { ...clip, durationFrames: leftFrames, sourceOutFrame: point };
      const right: TimelineClip = {
        ...clip,
        id: newTimelineId("clip"),
        startFrame: cut,
        durationFrames: Math.max(1, end - cut),
        sourceInFrame: point,
      };
      if (clip.groupId !== undefined) {
        if (!groups.has(clip.groupId)) groups.set(clip.groupId, newTimelineId("group"));
        right.groupId = groups.get(clip.groupId);
      }
      rightIds.push(right.id);
      return [left, right];
    });
    return clips.length === track.clips.length ? track : { ...track, clips };
  });
  if (rightIds.length === 0) return { timeline, rightIds };
  return { timeline: normalizeTimeline({ ...timeline, tracks, playheadFrame: cut }), rightIds };
}

export interface Selection {
  selectedClipId: string | null;
  selectedClipIds: string[];
}

/** Director clips and clips of unlocked tracks. */
export function selectableIds(timeline: Timeline): Set<string> {
  const ids = new Set(timeline.directorClips.map((director) => director.id));
  for (const track of timeline.tracks) if (!track.locked) for (const clip of track.clips) ids.add(clip.id);
  return ids;
}

/** The selection kept to what may be selected; the same object when nothing was dropped. */
export function reconcileSelection(timeline: Timeline, selection: Selection): Selection {
  const selectable = selectableIds(timeline);
  const kept = selection.selectedClipIds.filter((id) => selectable.has(id));
  const ids = kept.length === selection.selectedClipIds.length ? selection.selectedClipIds : kept;
  const current = selection.selectedClipId;
  const id = current !== null && selectable.has(current) ? current : (ids.at(-1) ?? null);
  const list = id !== null && !ids.includes(id) ? [id] : ids;
  return id === current && list === selection.selectedClipIds ? selection : { selectedClipId: id, selectedClipIds: list };
}

/** The ids with every clip of their groups, each once, in the order met. */
export function widenToGroups(timeline: Timeline, clipIds: readonly string[]): string[] {
  const clips = timeline.tracks.flatMap((track) => track.clips);
  const widened: string[] = [];
  const add = (id: string) => {
    if (!widened.includes(id)) widened.push(id);
  };
  for (const id of clipIds) {
    add(id);
    const groupId = clips.find((clip) => clip.id === id)?.groupId;
    if (groupId !== undefined) for (const clip of clips) if (clip.groupId === groupId) add(clip.id);
  }
  return widened;
}

