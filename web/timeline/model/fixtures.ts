// Small timelines for the model and store tests, at 24 frames per second.

import type { Timeline, TimelineClip, TimelineTrack } from "./timeline";

export const FPS = 24;

export function clipAt(id: string, startSeconds: number, durationSeconds: number, extra: Partial<TimelineClip> = {}): TimelineClip {
  return {
    id,
    kind: "video",
    name: id,
    asset: { kind: "video", path: `/media/${id}.mp4` },
    startFrame: Math.round(startSeconds * FPS),
    durationFrames: Math.round(durationSeconds * FPS),
    startSeconds,
    durationSeconds,
    ...extra,
  };
}

export function trackOf(id: string, clips: TimelineClip[], extra: Partial<TimelineTrack> = {}): TimelineTrack {
  const kind = id.startsWith("A") ? "audio" : "video";
  return { id, kind, name: `${kind === "audio" ? "Audio" : "Video"} ${id.slice(1)}`, clips, ...extra };
}

/** A timeline of the given tracks (top to bottom), 12 s long unless the clips reach further. */
export function timelineOf(tracks: TimelineTrack[], extra: Partial<Timeline> = {}): Timeline {
  return {
    id: "timeline",
    name: "",
    aspectRatio: "16:9",
    resolution: "1080p",
    fps: FPS,
    durationFrames: 12 * FPS,
    durationSeconds: 12,
    playheadFrame: 0,
    playheadSeconds: 0,
    tracks,
    directorClips: [],
    ...extra,
  };
}

/** Each track's id and its clips' ids with their start and end in seconds. */
export function layout(timeline: Timeline): Record<string, string[]> {
  return Object.fromEntries(
    timeline.tracks.map((track) => [
      track.id,
      track.clips.map((clip) => `${clip.id}@${clip.startSeconds}-${clip.startSeconds + clip.durationSeconds}`),
    ]),
  );
}
