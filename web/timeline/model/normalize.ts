// The one pass every change goes through: frames resolved, seconds derived
// from them, clips sorted, the length and playhead fitted to the content.
// Whatever is already in that form comes back as the same object, so that
// subscribers comparing by identity see no change.

import {
  clipDurationFrames,
  clipEndFrame,
  clipInFrame,
  clipOutFrame,
  clipStartFrame,
  framesToSeconds,
  normalizeFps,
  secondsToFrames,
  type Placed,
} from "./frames";
import type { DirectorClip, DirectorClipSource, Timeline, TimelineClip, TimelineTrack } from "./timeline";

const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/** The item with `values` set, or the item itself when every value is already there. */
function withValues<T extends object>(item: T, values: Record<string, unknown>, drop: readonly string[] = []): T {
  const record = item as Record<string, unknown>;
  const same =
    Object.entries(values).every(([key, value]) => record[key] === value) && drop.every((key) => !Object.hasOwn(record, key));
  if (same) return item;
  const next: Record<string, unknown> = { ...record, ...values };
  for (const key of drop) delete next[key];
  return next as T;
}

function placedValues(item: Placed, fps: number): Record<string, number> {
  const startFrame = clipStartFrame(item, fps);
  const durationFrames = clipDurationFrames(item, fps);
  return {
    startFrame,
    durationFrames,
    startSeconds: framesToSeconds(startFrame, fps),
    durationSeconds: framesToSeconds(durationFrames, fps),
  };
}

export function normalizeClip(clip: TimelineClip, fps: number): TimelineClip {
  const values: Record<string, unknown> = placedValues(clip, fps);
  const drop: string[] = [];
  const inFrame = clipInFrame(clip, fps);
  const outFrame = clipOutFrame(clip, fps);
  if (inFrame === undefined) drop.push("sourceInFrame", "sourceInSeconds");
  else Object.assign(values, { sourceInFrame: inFrame, sourceInSeconds: framesToSeconds(inFrame, fps) });
  if (outFrame === undefined) drop.push("sourceOutFrame", "sourceOutSeconds");
  else Object.assign(values, { sourceOutFrame: outFrame, sourceOutSeconds: framesToSeconds(outFrame, fps) });
  return withValues(clip, values, drop);
}

const byStart = <T extends { startFrame?: number }>(a: T, b: T): number => (a.startFrame ?? 0) - (b.startFrame ?? 0);

/** The list with each item mapped and sorted by start, or the list itself when neither changed anything. */
function mapSorted<T extends { startFrame?: number }>(items: readonly T[], map: (item: T) => T, sort = true): T[] {
  const mapped = items.map(map);
  const sorted = sort ? [...mapped].sort(byStart) : mapped;
  return sorted.every((item, index) => item === items[index]) ? (items as T[]) : sorted;
}

function normalizeTrack(track: TimelineTrack, fps: number): TimelineTrack {
  const clips = mapSorted(track.clips, (clip) => normalizeClip(clip, fps));
  return clips === track.clips ? track : { ...track, clips };
}

function normalizeDirectorSource(source: DirectorClipSource, fps: number): DirectorClipSource {
  return withValues(source, placedValues(source, fps));
}

export function normalizeDirectorClip(director: DirectorClip, fps: number): DirectorClip {
  const sourcesIn = Array.isArray(director.sources) ? director.sources : [];
  // Sources keep the order they were given in.
  const sources = mapSorted(sourcesIn, (source) => normalizeDirectorSource(source, fps), false);
  return withValues(director, { ...placedValues(director, fps), sources });
}

/** The largest clip or director clip end, in frames, at least 1. */
export function contentEndFrame(timeline: Timeline, fps = normalizeFps(timeline.fps)): number {
  let end = 1;
  for (const track of timeline.tracks) for (const clip of track.clips) end = Math.max(end, clipEndFrame(clip, fps));
  for (const director of timeline.directorClips) end = Math.max(end, clipEndFrame(director, fps));
  return end;
}

export function normalizeTimeline(timeline: Timeline): Timeline {
  const fps = normalizeFps(timeline.fps);
  const tracks = timeline.tracks.map((track) => normalizeTrack(track, fps));
  const sameTracks = tracks.every((track, index) => track === timeline.tracks[index]);
  const directorClips = mapSorted(timeline.directorClips, (director) => normalizeDirectorClip(director, fps));
  const content = contentEndFrame({ ...timeline, tracks, directorClips }, fps);
  const stored = isFiniteNumber(timeline.durationFrames)
    ? Math.round(timeline.durationFrames)
    : secondsToFrames(timeline.durationSeconds, fps);
  const length = timeline.durationMode === "content" ? content : Math.max(content, stored);
  const playhead = Math.min(
    length,
    isFiniteNumber(timeline.playheadFrame)
      ? Math.max(0, Math.round(timeline.playheadFrame))
      : secondsToFrames(timeline.playheadSeconds, fps),
  );
  return withValues(timeline, {
    fps,
    durationFrames: length,
    durationSeconds: framesToSeconds(length, fps),
    playheadFrame: playhead,
    playheadSeconds: framesToSeconds(playhead, fps),
    tracks: sameTracks ? timeline.tracks : tracks,
    directorClips,
  });
}

const SECONDS_TO_FRAMES: Readonly<Record<string, string>> = {
  startSeconds: "startFrame",
  durationSeconds: "durationFrames",
  sourceInSeconds: "sourceInFrame",
  sourceOutSeconds: "sourceOutFrame",
};

/**
 * A shallow merge where a seconds member given without its frame member
 * wins over the old frames (which would otherwise take precedence).
 */
export function mergeClipPatch<T extends object>(old: T, patch: Partial<T>): T {
  const merged: Record<string, unknown> = { ...old, ...patch };
  for (const [seconds, frames] of Object.entries(SECONDS_TO_FRAMES)) {
    if (Object.hasOwn(patch, seconds) && !Object.hasOwn(patch, frames)) delete merged[frames];
  }
  return merged as T;
}

/** The timeline with `updatedAt` set to now: every recorded change, undo and redo count as changes. */
export function touchTimeline(timeline: Timeline, now: Date = new Date()): Timeline {
  return { ...timeline, updatedAt: now.toISOString() };
}
