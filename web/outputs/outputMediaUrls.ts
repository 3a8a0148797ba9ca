// Which URLs can show an output, best first, for each way it is previewed.

import type { OutputAsset } from "./outputsStore";
import { isUsableUrl, storageUrlForKey } from "./remoteAvailability";

export type PreviewKind = "audio" | "image" | "text" | "video";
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

type Pair = readonly [url: string | undefined, key: string | undefined];

// Each pair gives its URL when usable, then the storage URL of its key.
function urlsOf(...pairs: Pair[]): string[] {
  const urls: string[] = [];
  for (const [url, key] of pairs) {
    if (isUsableUrl(url)) urls.push(url);
    const stored = storageUrlForKey(key);
    if (stored !== undefined) urls.push(stored);
  }
  return distinct(urls);
}

function distinct(urls: string[]): string[] {
  return [...new Set(urls.filter((url) => url !== ""))];
}

export function outputMediaUrls(record: OutputAsset, kind: PreviewKind, slot: PreviewFrameSlot = "firstFrame"): OutputMediaUrls {
  const media: Pair = [record.url, record.key];
  const first: Pair = [record.firstFrameUrl, record.firstFrameKey];
  const thumbnail: Pair = [record.thumbnailUrl, record.thumbnailKey];
  const last: Pair = [record.lastFrameUrl, record.lastFrameKey];
  const frames =
    record.kind === "video" && kind === "image"
      ? slot === "lastFrame"
        ? urlsOf(last, thumbnail, first)
        : urlsOf(first, thumbnail, last)
      : [];
  const poster = kind === "video" ? urlsOf(thumbnail, first) : [];
  const audio = kind === "audio" ? urlsOf(media) : [];
  const video = kind === "video" ? urlsOf(media) : [];
  const image = kind === "video" ? poster : distinct([...frames, ...urlsOf(media, thumbnail, first)]);
  const active = kind === "video" ? distinct([...video, ...image]) : kind === "audio" ? audio : image;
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
