// Everything on the timeline stands on whole frames; seconds are derived from
// frames, so that two clips that touch on screen also touch in the render.

import type { TimelineClip } from "./timeline";

export const DEFAULT_FPS = 24;
/** No edit leaves a clip, a shot or a source shorter than this. */
export const SHORTEST_CLIP_SECONDS = 0.1;

const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

export function normalizeFps(fps: unknown): number {
  return isFiniteNumber(fps) ? Math.max(1, Math.round(fps)) : DEFAULT_FPS;
}

export function secondsToFrames(seconds: unknown, fps: number): number {
  const value = isFiniteNumber(seconds) ? seconds : 0;
  return Math.max(0, Math.round(value * fps));
}

export function framesToSeconds(frames: unknown, fps: number): number {
  const whole = isFiniteNumber(frames) ? Math.max(0, Math.round(frames)) : 0;
  return Math.round((whole / fps) * 1e6) / 1e6;
}

export function snapSecondsToFrame(seconds: unknown, fps: number): number {
  return framesToSeconds(secondsToFrames(seconds, fps), fps);
}

const twoDigits = (value: number): string => String(value).padStart(2, "0");

/** HH:MM:SS:FF; hours do not wrap. */
export function formatTimecode(frames: number, fps: number): string {
  const rate = normalizeFps(fps);
  const whole = isFiniteNumber(frames) ? Math.max(0, Math.round(frames)) : 0;
  const totalSeconds = Math.floor(whole / rate);
  const hours = Math.floor(totalSeconds / 3600);
  const minutes = Math.floor((totalSeconds % 3600) / 60);
  return [hours, minutes, totalSeconds % 60, whole % rate].map(twoDigits).join(":");
}

export function formatSecondsTimecode(seconds: number, fps: number): string {
  return formatTimecode(secondsToFrames(seconds, normalizeFps(fps)), fps);
}

export function shortestClipFrames(fps: number): number {
  return Math.max(1, secondsToFrames(SHORTEST_CLIP_SECONDS, fps));
}

/** What clips, director clips and their sources share: a place in frames or seconds. */
export type Placed = Pick<TimelineClip, "startFrame" | "startSeconds" | "durationFrames" | "durationSeconds">;

export function clipStartFrame(clip: Placed, fps: number): number {
  return isFiniteNumber(clip.startFrame) ? Math.max(0, Math.round(clip.startFrame)) : secondsToFrames(clip.startSeconds, fps);
}

export function clipDurationFrames(clip: Placed, fps: number): number {
  const frames = isFiniteNumber(clip.durationFrames) ? Math.round(clip.durationFrames) : secondsToFrames(clip.durationSeconds, fps);
  return Math.max(1, frames);
}

export function clipEndFrame(clip: Placed, fps: number): number {
  return clipStartFrame(clip, fps) + clipDurationFrames(clip, fps);
}

type Points = Pick<TimelineClip, "sourceInFrame" | "sourceInSeconds" | "sourceOutFrame" | "sourceOutSeconds">;

function pointFrame(frames: unknown, seconds: unknown, fps: number): number | undefined {
  if (isFiniteNumber(frames)) return Math.max(0, Math.round(frames));
  return isFiniteNumber(seconds) ? secondsToFrames(seconds, fps) : undefined;
}

export function clipInFrame(clip: Points, fps: number): number | undefined {
  return pointFrame(clip.sourceInFrame, clip.sourceInSeconds, fps);
}

export function clipOutFrame(clip: Points, fps: number): number | undefined {
  return pointFrame(clip.sourceOutFrame, clip.sourceOutSeconds, fps);
}

/** Touching clips do not overlap. */
export function clipsOverlap(a: Placed, b: Placed, fps: number): boolean {
  return clipStartFrame(a, fps) < clipEndFrame(b, fps) && clipStartFrame(b, fps) < clipEndFrame(a, fps);
}

/** The centre in frames, as packing orders clips by it. */
export function clipCentre(clip: Placed, fps: number): number {
  return clipStartFrame(clip, fps) + clipDurationFrames(clip, fps) / 2;
}
