// The director lane's shots: their order and numbers, and the limits of the
// source chips inside a shot.

import { SHORTEST_CLIP_SECONDS, type DirectorClip, type DirectorClipSource } from "../model";

const CHIP_MIN_WIDTH_PERCENT = 6;
const round6 = (value: number): number => Math.round(value * 1e6) / 1e6;

export interface NumberedShot {
  shot: DirectorClip;
  /** Two digits, from "01". */
  number: string;
}

export function numberedShots(shots: readonly DirectorClip[]): NumberedShot[] {
  return [...shots]
    .sort((a, b) => a.startSeconds - b.startSeconds || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0))
    .map((shot, index) => ({ shot, number: String(index + 1).padStart(2, "0") }));
}

/** A chip's place inside its shot, in percent of the shot's length. */
export function chipBounds(source: DirectorClipSource, shotSeconds: number): { left: number; width: number } {
  const length = Math.max(SHORTEST_CLIP_SECONDS, shotSeconds);
  const left = Math.min(100, Math.max(0, (source.startSeconds / length) * 100));
  return { left, width: Math.max(CHIP_MIN_WIDTH_PERCENT, (source.durationSeconds / length) * 100) };
}

/** How close to a chip's edge a press trims rather than moves. */
export function chipEdgePx(chipWidthPx: number): number {
  return Math.min(14, Math.max(8, chipWidthPx * 0.2));
}

export type ChipGesture = "move" | "start" | "end";

/** A chip moved or trimmed by `delta` seconds, never leaving its shot. */
export function chipAfter(
  gesture: ChipGesture,
  source: Pick<DirectorClipSource, "startSeconds" | "durationSeconds">,
  delta: number,
  shotSeconds: number,
): Pick<DirectorClipSource, "startSeconds" | "durationSeconds"> {
  const start = source.startSeconds;
  const end = start + source.durationSeconds;
  if (gesture === "move") {
    const moved = Math.min(Math.max(0, shotSeconds - source.durationSeconds), Math.max(0, start + delta));
    return { startSeconds: round6(moved), durationSeconds: source.durationSeconds };
  }
  if (gesture === "start") {
    const next = Math.min(end - SHORTEST_CLIP_SECONDS, Math.max(0, start + delta));
    return { startSeconds: round6(next), durationSeconds: round6(end - next) };
  }
  const nextEnd = Math.min(shotSeconds, Math.max(start + SHORTEST_CLIP_SECONDS, end + delta));
  return { startSeconds: start, durationSeconds: round6(nextEnd - start) };
}

/** A shot moved to `start` or trimmed at one end to `time` (both already snapped). */
export function shotAfter(
  gesture: ChipGesture,
  shot: Pick<DirectorClip, "startSeconds" | "durationSeconds">,
  time: number,
): Pick<DirectorClip, "startSeconds" | "durationSeconds"> {
  const end = shot.startSeconds + shot.durationSeconds;
  if (gesture === "move") return { startSeconds: round6(Math.max(0, time)), durationSeconds: shot.durationSeconds };
  if (gesture === "start") {
    const start = Math.min(end - SHORTEST_CLIP_SECONDS, Math.max(0, time));
    return { startSeconds: round6(start), durationSeconds: round6(end - start) };
  }
  const nextEnd = Math.max(shot.startSeconds + SHORTEST_CLIP_SECONDS, time);
  return { startSeconds: shot.startSeconds, durationSeconds: round6(nextEnd - shot.startSeconds) };
}
