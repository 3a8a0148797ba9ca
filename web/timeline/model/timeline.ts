// The timeline record: stored in workflow documents and sessions, and sent
// whole to the renderer.

import type { MediaKind } from "../../bridge";
import type { ClipSource } from "../../model";

export type { ClipSource };

export interface TimelineClipAsset {
  id?: string;
  kind: MediaKind;
  name?: string;
  /** The output record the clip was made from. */
  outputId?: string;
  /** Absolute path of the media file. */
  path?: string;
  /** "project|" + root + "|" + relative path. */
  projectPath?: string;
  /** Remote media URL. */
  url?: string;
  metadata?: Record<string, unknown>;
}

/**
 * Frames are the truth; the seconds members are derived from them. A stored
 * clip may lack its frame members, which are then taken from the seconds.
 */
export interface TimelineClip {
  id: string;
  kind: MediaKind;
  name: string;
  asset?: TimelineClipAsset;
  source?: ClipSource;
  startFrame?: number;
  durationFrames?: number;
  startSeconds: number;
  durationSeconds: number;
  /** In and out points within the media, as frames of the timeline's rate. */
  sourceInFrame?: number;
  sourceInSeconds?: number;
  sourceOutFrame?: number;
  sourceOutSeconds?: number;
  speed?: number;
  volume?: number;
  /** Clips sharing a group move, select and pack together. */
  groupId?: string;
}

export interface TimelineTrack {
  id: string;
  /** Stored timelines may also hold "image" and "text" tracks, which are never renumbered. */
  kind: MediaKind;
  name: string;
  /** Sorted by start. */
  clips: TimelineClip[];
  hidden?: boolean;
  locked?: boolean;
  muted?: boolean;
}

export interface DirectorClipGenerator {
  definitionId: string;
  templateType: string;
  variantId?: string;
  outputKind?: MediaKind;
}

export interface DirectorClipSource {
  id: string;
  kind: MediaKind;
  name: string;
  asset?: TimelineClipAsset;
  startFrame?: number;
  startSeconds: number;
  durationFrames?: number;
  durationSeconds: number;
}

export type DirectorClipStatus = "draft" | "ready" | "generating" | "completed" | "failed";

/** A shot placeholder tied to a node template. */
export interface DirectorClip {
  id: string;
  name: string;
  prompt?: string;
  model?: string;
  generator?: DirectorClipGenerator;
  status?: DirectorClipStatus;
  startFrame?: number;
  startSeconds: number;
  durationFrames?: number;
  durationSeconds: number;
  sources: DirectorClipSource[];
}

export interface Timeline {
  id: string;
  name: string;
  aspectRatio: string;
  resolution: string;
  fps: number;
  durationFrames?: number;
  durationSeconds: number;
  /** "content": the length always equals the content end. */
  durationMode?: "content";
  playheadFrame?: number;
  playheadSeconds: number;
  createdAt?: string;
  updatedAt?: string;
  /** Top to bottom as shown. */
  tracks: TimelineTrack[];
  /** Sorted by start. */
  directorClips: DirectorClip[];
}

const NEW_TIMELINE_FPS = 24;
const NEW_TIMELINE_FRAMES = 288;

/** A new, empty timeline: twelve seconds, one video and one audio track. */
export function createTimeline(now: Date = new Date()): Timeline {
  const at = now.toISOString();
  return {
    id: "timeline",
    name: "",
    aspectRatio: "16:9",
    resolution: "1080p",
    fps: NEW_TIMELINE_FPS,
    durationFrames: NEW_TIMELINE_FRAMES,
    durationSeconds: NEW_TIMELINE_FRAMES / NEW_TIMELINE_FPS,
    playheadFrame: 0,
    playheadSeconds: 0,
    createdAt: at,
    updatedAt: at,
    tracks: [
      { id: "V1", kind: "video", name: "Video 1", clips: [] },
      { id: "A1", kind: "audio", name: "Audio 1", clips: [] },
    ],
    directorClips: [],
  };
}
