// What a dropped output becomes on the canvas: its picture and its input node type.

import { toAssetUrl } from "../../bridge";
import { type OutputAsset } from "../../model";
import { cachedCloudThumbnailUrl, isLocalPreviewUrl, outputMediaUrls } from "../../outputs";

const INPUT_TEMPLATES: Readonly<Record<string, string>> = {
  audio: "audio_input",
  image: "image_input",
  text: "text_input",
  video: "video_input",
};

export function inputTemplateTypeForKind(kind: string): string | null {
  return Object.hasOwn(INPUT_TEMPLATES, kind) ? (INPUT_TEMPLATES[kind] ?? null) : null;
}

const localUrl = (url: string | undefined): string | undefined =>
  url !== undefined && isLocalPreviewUrl(url) ? url : undefined;
const displayUrl = (path: string | undefined): string | undefined =>
  path === undefined || path === "" ? undefined : toAssetUrl(path);

/** A picture of the output for a drop preview: local first, then the cloud thumbnail cache. */
export function outputThumbnailUrl(output: OutputAsset): string | undefined {
  if (output.kind === "video") {
    const poster = outputMediaUrls(output, "video").previewPosterUrl;
    return (
      localUrl(poster) ??
      displayUrl(output.thumbnailPath) ??
      displayUrl(output.firstFramePath) ??
      cachedCloudThumbnailUrl(output) ??
      poster
    );
  }
  if (output.kind === "image") {
    return (
      localUrl(output.thumbnailUrl) ??
      displayUrl(output.thumbnailPath) ??
      displayUrl(output.path) ??
      cachedCloudThumbnailUrl(output) ??
      output.thumbnailUrl ??
      outputMediaUrls(output, "image").previewImageUrl
    );
  }
  return undefined;
}
