// Snapping: times are drawn to the nearest edge, playhead or labelled tick
// within a radius that follows the zoom but stays between 0.03 s and 0.25 s.

import { clipDurationFrames, clipStartFrame, framesToSeconds, normalizeFps, SHORTEST_CLIP_SECONDS, type Timeline } from "../model";

const SNAP_PX = 12;
const SNAP_MIN_SECONDS = 0.03;
const SNAP_MAX_SECONDS = 0.25;

const round6 = (value: number): number => Math.round(value * 1e6) / 1e6;

export function snapRadiusSeconds(lengthSeconds: number, width: number, zoom: number): number {
  const twelvePx = (SNAP_PX * Math.max(1, lengthSeconds)) / Math.max(1, width * zoom);
  return Math.min(SNAP_MAX_SECONDS, Math.max(SNAP_MIN_SECONDS, twelvePx));
}

/** Every time something may snap to, except the edges of the clips being moved. */
export function snapPoints(
  timeline: Timeline,
  tickSeconds: readonly number[],
  excluded: ReadonlySet<string> = new Set(),
): number[] {
  const fps = normalizeFps(timeline.fps);
  const points = [0, timeline.durationSeconds, timeline.playheadSeconds, ...tickSeconds];
  const clips = [...timeline.tracks.flatMap((track) => track.clips), ...timeline.directorClips];
  for (const clip of clips) {
    if (excluded.has(clip.id)) continue;
    const start = clipStartFrame(clip, fps);
    points.push(framesToSeconds(start, fps), framesToSeconds(start + clipDurationFrames(clip, fps), fps));
  }
  return [...new Set(points.map(round6))].sort((a, b) => a - b);
}

export interface SnapRange {
  min: number;
  max: number;
}

/** The nearest allowed point within the radius (the later one on a tie), or null. */
function nearestPoint(time: number, points: readonly number[], radius: number, range: SnapRange): number | null {
  let best: number | null = null;
  for (const point of points) {
    if (point < range.min || point > range.max) continue;
    const distance = Math.abs(point - time);
    if (distance <= radius && (best === null || distance <= Math.abs(best - time))) best = point;
  }
  return best;
}

export function snapTime(time: number, points: readonly number[], radius: number, range: SnapRange): number {
  const snapped = nearestPoint(time, points, radius, range) ?? time;
  return Math.min(range.max, Math.max(range.min, snapped));
}

/** A moving clip's start, snapped by its start or by its end, whichever lands nearer; never below 0. */
export function snapClipStart(start: number, duration: number, points: readonly number[], radius: number): number {
  const length = Math.max(SHORTEST_CLIP_SECONDS, duration);
  const open = { min: 0, max: Number.POSITIVE_INFINITY };
  const byStart = nearestPoint(start, points, radius, open);
  const byEnd = nearestPoint(start + length, points, radius, { min: length, max: Number.POSITIVE_INFINITY });
  const startDistance = byStart === null ? Number.POSITIVE_INFINITY : Math.abs(byStart - start);
  const endDistance = byEnd === null ? Number.POSITIVE_INFINITY : Math.abs(byEnd - (start + length));
  if (byEnd !== null && endDistance < startDistance) return Math.max(0, round6(byEnd - length));
  return Math.max(0, byStart ?? start);
}
