// Where an output's media can be fetched from: its own URLs when the page
// can use them, else the service's storage URL of its keys.

import { isLocalPreviewUrl, type OutputAsset } from "./outputsStore";
import { siteRoot } from "./outputText";

/** The storage URL of a key on the service's site, or undefined for an empty key. */
export function storageUrlForKey(key: string | undefined): string | undefined {
  const trimmed = key?.trim().replace(/^\/+/, "");
  return trimmed === undefined || trimmed === "" ? undefined : `${siteRoot()}/s/zuvi/${trimmed}`;
}

/** A URL the page can load: remote over HTTP(S), or a local preview URL of this window. */
export function isUsableUrl(url: string | undefined): url is string {
  if (url === undefined) return false;
  return /^https?:\/\//i.test(url) || isLocalPreviewUrl(url);
}

type Pair = readonly [url: string | undefined, key: string | undefined];

function pairUrl([url, key]: Pair): string | undefined {
  return isUsableUrl(url) ? url : storageUrlForKey(key);
}

function distinct(urls: (string | undefined)[]): string[] {
  return [...new Set(urls.filter((url): url is string => url !== undefined && url !== ""))];
}

const media = (record: OutputAsset): Pair => [record.url, record.key];
const firstFrame = (record: OutputAsset): Pair => [record.firstFrameUrl, record.firstFrameKey];
const thumbnail = (record: OutputAsset): Pair => [record.thumbnailUrl, record.thumbnailKey];
const lastFrame = (record: OutputAsset): Pair => [record.lastFrameUrl, record.lastFrameKey];

export function remoteUrlOf(record: OutputAsset): string | undefined {
  return pairUrl(media(record)) ?? pairUrl(firstFrame(record)) ?? pairUrl(thumbnail(record));
}

/** The URLs of the output's own medium, best first. */
export function mainRemoteUrls(record: OutputAsset): string[] {
  return distinct([pairUrl(media(record)), storageUrlForKey(record.key)]);
}

export function allRemoteUrls(record: OutputAsset): string[] {
  return distinct([media, firstFrame, thumbnail, lastFrame].map((pair) => pairUrl(pair(record))));
}
