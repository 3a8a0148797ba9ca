// Which URLs and which local file show an output in a preview of a given
// kind, best first, so that a view can fall back to the next URL when one
// fails to load.

import type { MediaKind } from "../bridge";
import type { OutputAsset } from "./outputsStore";
import { isUsableUrl, storageUrlForKey } from "./remoteAvailability";

/** The frame of a video that an image preview shows. */
export type PreviewFrameSlot = "firstFrame" | "lastFrame";

export interface OutputMediaUrls {
  activeMediaUrl?: string;
  activeMediaUrls: string[];
  previewAudioUrl?: string;
  previewAudioUrls: string[];
  previewImageUrl?: string;
  previewImageUrls: string[];
  previewPosterUrl?: string;
  previewPosterUrls: string[];
  previewVideoUrl?: string;
  previewVideoUrls: string[];
}

type Medium = "media" | "firstFrame" | "lastFrame" | "thumbnail";

const MEMBERS = {
  media: ["url", "key"],
  firstFrame: ["firstFrameUrl", "firstFrameKey"],
  lastFrame: ["lastFrameUrl", "lastFrameKey"],
  thumbnail: ["thumbnailUrl", "thumbnailKey"],
} as const satisfies Record<Medium, readonly [keyof OutputAsset, keyof OutputAsset]>;

/** Every URL of the media in order: each one's own URL when usable, then its storage URL; no repeats. */
function urlsOf(record: OutputAsset, media: readonly Medium[]): string[] {
  const urls = new Set<string>();
  for (const medium of media) {
    const [urlMember, keyMember] = MEMBERS[medium];
    const url = record[urlMember];
    if (isUsableUrl(url)) urls.add(url);
    const stored = storageUrlForKey(record[keyMember]);
    if (stored !== undefined) urls.add(stored);
  }
  return [...urls];
}

const joined = (...lists: string[][]): string[] => [...new Set(lists.flat())];

/** The frames of a video in the order an image preview of the slot tries them. */
function frameOrder(slot: PreviewFrameSlot | undefined): Medium[] {
  return slot === "lastFrame" ? ["lastFrame", "thumbnail", "firstFrame"] : ["firstFrame", "thumbnail", "lastFrame"];
}

export function outputMediaUrls(record: OutputAsset, kind: MediaKind, slot?: PreviewFrameSlot): OutputMediaUrls {
  const frames = record.kind === "video" && kind === "image" ? urlsOf(record, frameOrder(slot)) : [];
  const poster = kind === "video" ? urlsOf(record, ["thumbnail", "firstFrame"]) : [];
  const audio = kind === "audio" ? urlsOf(record, ["media"]) : [];
  const video = kind === "video" ? urlsOf(record, ["media"]) : [];
  const image = kind === "video" ? poster : joined(frames, urlsOf(record, ["media", "thumbnail", "firstFrame"]));
  const active = kind === "video" ? joined(video, image) : kind === "audio" ? audio : image;
  return {
    activeMediaUrl: active[0],
    activeMediaUrls: active,
    previewAudioUrl: audio[0],
    previewAudioUrls: audio,
    previewImageUrl: image[0],
    previewImageUrls: image,
    previewPosterUrl: poster[0],
    previewPosterUrls: poster,
    previewVideoUrl: video[0],
    previewVideoUrls: video,
  };
}

/** The local file a preview of the kind shows: a video's frame for an image preview, else the output's own file. */
export function previewMediaPath(
  record: OutputAsset | null | undefined,
  kind: MediaKind,
  slot?: PreviewFrameSlot,
): string | undefined {
  if (record === null || record === undefined || kind === "text") return undefined;
  if (kind === "image" && record.kind === "video") {
    const { firstFramePath, lastFramePath, thumbnailPath } = record;
    return slot === "lastFrame"
      ? (lastFramePath ?? thumbnailPath ?? firstFramePath)
      : (firstFramePath ?? thumbnailPath ?? lastFramePath);
  }
  return record.path;
}

/** The first URL that has not failed to load yet. */
export function firstUntriedUrl(urls: readonly string[], failed: ReadonlySet<string>): string | undefined {
  return urls.find((url) => !failed.has(url));
}
