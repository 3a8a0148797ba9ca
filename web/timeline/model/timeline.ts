// The timeline record: stored in workflow documents and sessions, and sent
// whole to the renderer.

import type { MediaKind } from "../../bridge";

export interface TimelineClipAsset {
  id?: string;
  kind: MediaKind;
  metadata?: Record<string, unknown>;
  name?: string;
  /** The output record the clip was made from. */
  outputId?: string;
  /** Absolute path of the media file. */
  path?: string;
  /** "project|" + root + "|" + relative path. */
  projectPath?: string;
  /** Remote media URL. */
  url?: string;
}

export interface ClipSource {
  durationSeconds?: number;
  externalTaskId?: string;
  metadataPath?: string;
  modelName?: string;
  outputId?: string;
  prompt?: string;
  recipe?: Record<string, unknown>;
  remoteTaskId?: string;
  resolution?: string;
  /** "output" for a clip made from an output record, "local" for a project item. */
  type: "output" | "local";
}

export interface TimelineClip {
  asset?: TimelineClipAsset;
  durationFrames?: number;
  durationSeconds: number;
  groupId?: string;
  id: string;
  kind: MediaKind;
  name: string;
  source?: ClipSource;
  sourceInFrame?: number;
  sourceInSeconds?: number;
  sourceOutFrame?: number;
  sourceOutSeconds?: number;
  speed?: number;
  startFrame?: number;
  startSeconds: number;
  volume?: number;
}

export interface TimelineTrack {
  clips: TimelineClip[];
  hidden?: boolean;
  id: string;
  kind: MediaKind;
  locked?: boolean;
  muted?: boolean;
  name: string;
}

export interface DirectorClipGenerator {
  definitionId: string;
  outputKind?: MediaKind;
  templateType: string;
  variantId?: string;
}

export interface DirectorClipSource {
  asset?: TimelineClipAsset;
  durationFrames?: number;
  durationSeconds: number;
  id: string;
  kind: MediaKind;
  name: string;
  startFrame?: number;
  startSeconds: number;
}

export type DirectorClipStatus = "draft" | "ready" | "generating" | "completed" | "failed";

/** A shot placeholder tied to a node template. */
export interface DirectorClip {
  durationFrames?: number;
  durationSeconds: number;
  generator?: DirectorClipGenerator;
  id: string;
  model?: string;
  name: string;
  prompt?: string;
  sources: DirectorClipSource[];
  startFrame?: number;
  startSeconds: number;
  status?: DirectorClipStatus;
}

export interface Timeline {
  aspectRatio: string;
  createdAt?: string;
  directorClips: DirectorClip[];
  /** "content": the length always equals the content end. */
  durationMode?: "content";
  durationFrames?: number;
  durationSeconds: number;
  fps: number;
  id: string;
  name: string;
  playheadFrame?: number;
  playheadSeconds: number;
  resolution: string;
  tracks: TimelineTrack[];
  updatedAt?: string;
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
