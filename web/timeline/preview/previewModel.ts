// The preview's arithmetic, kept apart from React and the media elements so
// that what plays when can be checked frame by frame.

import { aspectRatios } from "../../shell";
import {
  clipEndFrame,
  clipInFrame,
  clipOutFrame,
  clipStartFrame,
  framesToSeconds,
  normalizeFps,
  secondsToFrames,
  snapSecondsToFrame,
  type Timeline,
  type TimelineClip,
} from "../model";

export interface AspectPreset {
  label: string;
  /** A CSS aspect-ratio value. */
  value: string;
  width: number;
  height: number;
}

export const ASPECT_PRESETS: readonly AspectPreset[] = aspectRatios.map((label) => {
  const [width, height] = label.split(":").map(Number) as [number, number];
  return { label, value: `${width} / ${height}`, width, height };
});

export function aspectPreset(label: string): AspectPreset {
  return ASPECT_PRESETS.find((preset) => preset.label === label) ?? (ASPECT_PRESETS[0] as AspectPreset);
}

export function frameOrientation(preset: AspectPreset): "square" | "landscape" | "portrait" {
  if (preset.width === preset.height) return "square";
  return preset.width > preset.height ? "landscape" : "portrait";
}

/** The largest frame of the ratio inside the monitor area. */
export function frameSize(area: { width: number; height: number }, preset: AspectPreset): { width: number; height: number } {
  const ratio = preset.width / preset.height;
  if (area.height <= 0 || area.width <= 0) return { width: 0, height: 0 };
  if (area.width / area.height > ratio) return { width: Math.round(area.height * ratio), height: area.height };
  return { width: area.width, height: Math.round(area.width / ratio) };
}

export function clipLocalPath(clip: TimelineClip): string | undefined {
  return clip.asset?.projectPath || clip.asset?.path || undefined;
}

const FRAME_KEYS = ["thumbnailUrl", "firstFrameUrl", "lastFrameUrl"] as const;

/** The first picture the clip's output metadata names: its thumbnail, else its first, else its last frame. */
export function clipMetadataPicture(clip: TimelineClip): string | undefined {
  const metadata = clip.asset?.metadata ?? {};
  for (const key of FRAME_KEYS) {
    const value = metadata[key];
    if (typeof value === "string" && value !== "") return value;
  }
  return undefined;
}

export function clipRemoteUrl(clip: TimelineClip): string | undefined {
  return clip.asset?.url || clipMetadataPicture(clip);
}

export interface ProgramChoice {
  program: TimelineClip | undefined;
  /** One per audio track under the playhead, the program clip left out. */
  extraAudio: TimelineClip[];
}

const holds = (clip: TimelineClip, frame: number, fps: number) => clipStartFrame(clip, fps) <= frame && frame < clipEndFrame(clip, fps);

export function chooseProgram(timeline: Timeline, selectedClipId: string | null): ProgramChoice {
  const fps = normalizeFps(timeline.fps);
  const frame = secondsToFrames(timeline.playheadSeconds, fps);
  const candidates: TimelineClip[] = [];
  const extraAudio: TimelineClip[] = [];
  for (const track of timeline.tracks) {
    if (track.hidden === true || (track.kind === "audio" && track.muted === true)) continue;
    const under = track.clips.filter((clip) => holds(clip, frame, fps));
    candidates.push(...under);
    if (track.kind === "audio") {
      const audio = under.find((clip) => clip.kind === "audio");
      if (audio !== undefined) extraAudio.push(audio);
    }
  }
  const selected = selectedClipId === null ? undefined : timeline.tracks.flatMap((track) => track.clips).find((clip) => clip.id === selectedClipId);
  const program =
    candidates.find((clip) => clip.kind === "video" || clip.kind === "image") ??
    candidates.find((clip) => clip.kind === "audio") ??
    candidates[0] ??
    selected;
  return { program, extraAudio: extraAudio.filter((clip) => clip !== program) };
}

/** Whether the clip lies on a muted track: the render leaves out that track's sound, so the preview does too. */
export function clipOnMutedTrack(timeline: Timeline, clipId: string): boolean {
  return timeline.tracks.some((track) => track.muted === true && track.clips.some((clip) => clip.id === clipId));
}

/** Where in its media the clip is at the playhead, on a frame of the timeline's rate. */
export function mediaTime(clip: TimelineClip, playheadSeconds: number, fps: number): number {
  const rate = normalizeFps(fps);
  const inPoint = framesToSeconds(clipInFrame(clip, rate) ?? 0, rate);
  const outFrame = clipOutFrame(clip, rate);
  const outPoint = outFrame === undefined ? undefined : framesToSeconds(outFrame, rate);
  const start = framesToSeconds(clipStartFrame(clip, rate), rate);
  let time = inPoint + Math.max(0, playheadSeconds - start) * Math.max(0.01, clip.speed ?? 1);
  if (outPoint !== undefined && outPoint > inPoint) time = Math.min(time, outPoint);
  return snapSecondsToFrame(time, rate);
}

const PLAYING_TOLERANCE = 0.08;
const PAUSED_TOLERANCE = 0.012;

/** The time to seek the element to, or none while it is close enough: a playing element drifts a little, which is not worth a stutter. */
export function seekTarget(current: number, duration: number, target: number, playing: boolean): number | undefined {
  const limited = Math.max(0, Number.isFinite(duration) && duration > 0 ? Math.min(target, duration) : target);
  const tolerance = playing ? PLAYING_TOLERANCE : PAUSED_TOLERANCE;
  return Math.abs(current - limited) > tolerance ? limited : undefined;
}

export function clipVolume(clip: TimelineClip): number {
  const volume = clip.volume;
  return typeof volume === "number" && Number.isFinite(volume) ? Math.min(1, Math.max(0, volume)) : 1;
}

/** Where Play starts: from 0 when the playhead sits within half a frame of the end. */
export function playbackStart(playhead: number, length: number, rate: number): number {
  return snapSecondsToFrame(length - playhead <= 0.5 / rate ? 0 : playhead, rate);
}

export interface PlaybackStep {
  /** The time reached, before snapping. */
  time: number;
  /** Set when the clock restarts at a wrapped time. */
  restartAt?: number;
  stopped: boolean;
}

export function playbackStep(start: number, elapsed: number, length: number, looping: boolean): PlaybackStep {
  const time = start + elapsed;
  if (time < length) return { time, stopped: false };
  if (looping && length > 0) {
    const wrapped = time % length;
    return { time: wrapped, restartAt: wrapped, stopped: false };
  }
  return { time: length, stopped: true };
}

/** The playhead to show, or none while it moved less than half a frame. */
export function playheadUpdate(time: number, shown: number, length: number, rate: number, force: boolean): number | undefined {
  const next = Math.min(length, snapSecondsToFrame(time, rate));
  return force || Math.abs(next - shown) >= 0.5 / rate ? next : undefined;
}
