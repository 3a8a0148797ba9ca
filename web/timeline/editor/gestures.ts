// The rules of the pointer gestures on clips, in frames: which track a moved
// clip may land on, where in a gap it fits, how far a trim may go, and the
// small thresholds of marquee, autoscroll and the volume line.

import {
  clipDurationFrames,
  clipInFrame,
  clipStartFrame,
  clipTrackKind,
  shortestClipFrames,
  type Timeline,
  type TimelineClip,
  type TimelineTrack,
} from "../model";

export const MOVE_THRESHOLD_PX = 4;
export const MARQUEE_THRESHOLD_PX = 5;
const AUTOSCROLL_EDGE_PX = 18;
const AUTOSCROLL_STEP_PX = 14;

export interface Span {
  start: number;
  end: number;
}

/** Whether a track takes a clip of this kind: audio for audio, pictures for pictures, text for text. */
export function trackTakes(track: TimelineTrack, kind: TimelineClip["kind"]): boolean {
  if (track.kind === "audio" || kind === "audio") return track.kind === kind;
  if (track.kind === "text" || kind === "text") return track.kind === kind;
  return true;
}

/**
 * Where a clip of `duration` frames fits among `neighbours` around `centre`:
 * null when a neighbour covers the centre or the gap is too short, else the
 * proposed start clamped into the gap.
 */
export function fitIntoGap(neighbours: readonly Span[], centre: number, proposed: number, duration: number): number | null {
  let low = 0;
  let high = Number.POSITIVE_INFINITY;
  for (const span of neighbours) {
    if (span.start <= centre && centre < span.end) return null;
    if (span.end <= centre) low = Math.max(low, span.end);
    else high = Math.min(high, span.start);
  }
  if (high - low < duration) return null;
  return Math.min(high - duration, Math.max(low, proposed));
}

/** The spans of a track's clips other than the moving one. */
export function neighbourSpans(track: TimelineTrack, clipId: string, fps: number): Span[] {
  return track.clips
    .filter((clip) => clip.id !== clipId)
    .map((clip) => {
      const start = clipStartFrame(clip, fps);
      return { start, end: start + clipDurationFrames(clip, fps) };
    });
}

/**
 * Whether pointing at track row `row` (negative above the tracks, the track
 * count or more below them) asks for a new track for the clip: above the top
 * video track for pictures, below the bottom audio track for audio, unless the
 * clip already is alone on that edge track.
 */
export function asksForNewTrack(timeline: Timeline, clipId: string, row: number): boolean {
  const { tracks } = timeline;
  const ownIndex = tracks.findIndex((track) => track.clips.some((clip) => clip.id === clipId));
  const own = tracks[ownIndex];
  const clip = own?.clips.find((candidate) => candidate.id === clipId);
  const kind = clip && clipTrackKind(clip);
  if (own === undefined || kind === undefined) return false;
  const edge = kind === "video" ? tracks.findIndex((track) => track.kind === "video") : tracks.findLastIndex((track) => track.kind === "audio");
  if (edge < 0) return false;
  const beyond = kind === "video" ? row < edge : row > edge;
  return beyond && !(ownIndex === edge && own.clips.length === 1);
}

/** The track a moved clip aims at: the unlocked one under the pointer that takes it, else its own. */
export function targetTrackId(timeline: Timeline, clip: TimelineClip, ownTrackId: string, row: number, newTrack: boolean): string {
  if (newTrack) return ownTrackId;
  const pointed = timeline.tracks[row];
  return pointed !== undefined && !pointed.locked && trackTakes(pointed, clip.kind) ? pointed.id : ownTrackId;
}

/** What a trim starts from: the clip as it was at the press, and its neighbours on the track. */
export interface TrimStart {
  kind: TimelineClip["kind"];
  start: number;
  duration: number;
  inFrame: number | undefined;
  speed: number;
  /** End of the previous clip on the track, 0 when none. */
  previousEnd: number;
  /** Start of the next clip on the track, none when there is no next clip. */
  nextStart: number | undefined;
  ripple: boolean;
  fps: number;
}

export interface TrimResult {
  startFrame: number;
  durationFrames: number;
  sourceInFrame?: number;
  sourceOutFrame?: number;
}

const hasMediaTime = (kind: TimelineClip["kind"]): boolean => kind === "video" || kind === "audio";

export function trimStartOf(clip: TimelineClip, track: TimelineTrack, ripple: boolean, fps: number): TrimStart {
  const start = clipStartFrame(clip, fps);
  const duration = clipDurationFrames(clip, fps);
  let previousEnd = 0;
  let nextStart: number | undefined;
  for (const span of neighbourSpans(track, clip.id, fps)) {
    if (span.end <= start) previousEnd = Math.max(previousEnd, span.end);
    else if (span.start >= start + duration) nextStart = nextStart === undefined ? span.start : Math.min(nextStart, span.start);
  }
  return { kind: clip.kind, start, duration, inFrame: clipInFrame(clip, fps), speed: clip.speed ?? 1, previousEnd, nextStart, ripple, fps };
}

/**
 * The start handle at `pointer` (the snapped pointer frame) or, when
 * rippling, at the press start moved by `delta` frames unsnapped.
 */
export function trimClipStart(trim: TrimStart, pointer: number, delta: number): TrimResult {
  const end = trim.start + trim.duration;
  const shortest = shortestClipFrames(trim.fps);
  const media = hasMediaTime(trim.kind);
  const mediaLimit = media ? trim.start - Math.floor((trim.inFrame ?? 0) / trim.speed) : trim.ripple ? Number.NEGATIVE_INFINITY : 0;
  const low = trim.ripple ? mediaLimit : Math.max(mediaLimit, trim.previousEnd);
  const wanted = trim.ripple ? trim.start + delta : pointer;
  const newStart = Math.min(end - shortest, Math.max(low, wanted));
  const duration = Math.max(shortest, end - newStart);
  const result: TrimResult = { startFrame: trim.ripple ? trim.start : newStart, durationFrames: duration };
  if (media) result.sourceInFrame = Math.max(0, (trim.inFrame ?? 0) + Math.round((newStart - trim.start) * trim.speed));
  return result;
}

export function trimClipEnd(trim: TrimStart, pointer: number): TrimResult {
  const shortest = shortestClipFrames(trim.fps);
  const high = trim.ripple || trim.nextStart === undefined ? Number.POSITIVE_INFINITY : trim.nextStart;
  const end = Math.min(high, Math.max(trim.start + shortest, pointer));
  const duration = Math.max(shortest, end - trim.start);
  const result: TrimResult = { startFrame: trim.start, durationFrames: duration };
  if (hasMediaTime(trim.kind)) {
    const inFrame = trim.inFrame ?? 0;
    result.sourceInFrame = inFrame;
    result.sourceOutFrame = inFrame + Math.round(duration * trim.speed);
  }
  return result;
}

export function isMarqueeDrag(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) >= MARQUEE_THRESHOLD_PX;
}

/** The scroll step of the track area while a pointer drags near its top or bottom edge. */
export function autoscrollStep(pointerY: number, top: number, bottom: number): number {
  if (pointerY - top < AUTOSCROLL_EDGE_PX) return -AUTOSCROLL_STEP_PX;
  if (bottom - pointerY < AUTOSCROLL_EDGE_PX) return AUTOSCROLL_STEP_PX;
  return 0;
}

export function volumeAtHeight(y: number, height: number): number {
  return Math.round(Math.min(1, Math.max(0, 1 - y / Math.max(1, height))) * 100) / 100;
}
