// Sample media of the Node Library tiles, named after the variant (or, for a
// node without variants, the definition) they show. The build emits each
// file as a hashed asset; these maps hold the URLs it gives them.

import type { NodeDefinition, NodeVariant } from "./types";

const pictureFiles = import.meta.glob<string>("../../nodeLibrary/previews/*.jpg", {
  eager: true,
  query: "?url",
  import: "default",
});
const clipFiles = import.meta.glob<string>("../../nodeLibrary/previews/*.mp4", {
  eager: true,
  query: "?url",
  import: "default",
});

function byFileStem(files: Readonly<Record<string, string>>): ReadonlyMap<string, string> {
  return new Map(
    Object.entries(files).map(([path, url]) => {
      const name = path.slice(path.lastIndexOf("/") + 1);
      return [name.slice(0, name.lastIndexOf(".")), url];
    }),
  );
}

const pictures = byFileStem(pictureFiles);
const clips = byFileStem(clipFiles);

export interface NodePreviewMedia {
  readonly imageUrl: string;
  /**
   * The page cannot play media straight from its own scheme: fetch the clip
   * and play it from a Blob URL.
   */
  readonly videoUrl?: string;
}

/** A tile's picture and, where there is one, its clip; nothing without a picture. */
export function nodePreviewMedia(definition: NodeDefinition, variant?: NodeVariant | null): NodePreviewMedia | undefined {
  const id = variant?.id ?? definition.id;
  const imageUrl = pictures.get(id);
  if (imageUrl === undefined) {
    return undefined;
  }
  const videoUrl = clips.get(id);
  return videoUrl === undefined ? { imageUrl } : { imageUrl, videoUrl };
}
