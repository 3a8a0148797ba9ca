// Clips whose media exists only at a remote address are downloaded into the
// active workflow, so that the editor, the preview and the renderer read a
// file of the workflow's own.

import { withoutUndefined } from "../../bridge";
import { type OutputAsset } from "../../model";
import { localizeOutputMedia } from "../../outputs";
import type { TimelineClip, TimelineClipAsset } from "../model";
import { clipLocalPath, clipRemoteUrl } from "../preview/previewModel";

const isPictureOrSound = (clip: TimelineClip): boolean => clip.kind === "image" || clip.kind === "video" || clip.kind === "audio";

/** Whether the clip has media only at a remote address. */
export function needsLocalMedia(clip: TimelineClip): boolean {
  return isPictureOrSound(clip) && clipLocalPath(clip) === undefined && clipRemoteUrl(clip) !== undefined;
}

/** The output record the download goes through: the clip's own output when it has one, else one named after the clip. */
export function remoteClipOutput(clip: TimelineClip, url: string, now: Date = new Date()): OutputAsset {
  const asset = clip.asset;
  return withoutUndefined<OutputAsset>({
    createdAt: now.toISOString(),
    id: asset?.outputId || asset?.id || `timeline-clip-${clip.id}`,
    kind: clip.kind,
    meta: `${clip.name} / timeline remote media`,
    metadata: asset?.metadata,
    name: asset?.name || clip.name,
    status: "saved",
    tone: clip.kind,
    url,
  });
}

/** What a clip's asset learns from the downloaded output. */
export type LocalizedMedia = Pick<TimelineClipAsset, "path" | "url" | "outputId" | "metadata">;

/** Downloads the clip's remote media; null when the download found no file (the outputs layer logs why). */
export async function localizeClipMedia(clip: TimelineClip): Promise<LocalizedMedia | null> {
  const url = clipRemoteUrl(clip);
  if (!isPictureOrSound(clip) || url === undefined) return null;
  const local = await localizeOutputMedia(remoteClipOutput(clip, url));
  if (local.path === undefined) return null;
  const frames = withoutUndefined({ thumbnailUrl: local.thumbnailUrl, firstFrameUrl: local.firstFrameUrl, lastFrameUrl: local.lastFrameUrl });
  return withoutUndefined({ path: local.path, url: local.url, outputId: local.id, metadata: { ...local.metadata, ...frames } });
}

/** The clip's asset with the downloaded file; the clip keeps everything else it knew. */
export function assetWithLocalMedia(clip: TimelineClip, media: LocalizedMedia): TimelineClipAsset {
  return { ...clip.asset, kind: clip.asset?.kind ?? clip.kind, ...media, metadata: { ...clip.asset?.metadata, ...media.metadata } };
}
