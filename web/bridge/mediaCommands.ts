// Media probe, timeline rendering and its media cache, and FFmpeg.

import { invokeCommand, isDesktopApp } from "./host";
import { toAssetUrl } from "./previews";
import { progressChannel, type FractionCallback } from "./progress";
import type {
  FfmpegStatus,
  MediaProbeResult,
  RenderTimelineRequest,
  RenderTimelineResult,
  TimelineMediaCacheRequest,
  TimelineMediaCacheResult,
  TimelineMediaCacheUrls,
} from "./types";

export const MEDIA_PROBE_DESKTOP_ONLY = "Media probing requires the desktop app.";
export const TIMELINE_RENDER_DESKTOP_ONLY = "Timeline rendering requires the desktop app.";
export const TIMELINE_CACHE_DESKTOP_ONLY = "Timeline media cache requires the desktop app.";

export async function probeMedia(path: string): Promise<MediaProbeResult> {
  if (!isDesktopApp()) {
    throw new Error(MEDIA_PROBE_DESKTOP_ONLY);
  }
  return invokeCommand<MediaProbeResult>("probe_media", { path });
}

/**
 * Renders the whole timeline to an MP4 file: into `outputDir` when given,
 * else into the `exports` folder beside the workflow.
 */
export async function renderTimeline(
  timeline: RenderTimelineRequest,
  workflowPath: string,
  outputDir?: string | null,
  onProgress?: FractionCallback | null,
): Promise<RenderTimelineResult> {
  if (!isDesktopApp()) {
    throw new Error(TIMELINE_RENDER_DESKTOP_ONLY);
  }
  return invokeCommand<RenderTimelineResult>("render_timeline", {
    timeline,
    workflowPath,
    outputDir: outputDir ?? null,
    onProgress: progressChannel(onProgress),
  });
}

export async function cancelTimelineRender(): Promise<void> {
  if (isDesktopApp()) {
    await invokeCommand<null>("cancel_timeline_render");
  }
}

function assetUrlOf(path: string | null | undefined): string | undefined {
  return typeof path === "string" && path.length > 0 ? toAssetUrl(path) : undefined;
}

export async function prepareTimelineMediaCache(request: TimelineMediaCacheRequest): Promise<TimelineMediaCacheUrls> {
  if (!isDesktopApp()) {
    throw new Error(TIMELINE_CACHE_DESKTOP_ONLY);
  }
  const reply = await invokeCommand<TimelineMediaCacheResult>("prepare_timeline_media_cache", { request });
  const result: TimelineMediaCacheUrls = { ...reply };
  const posterUrl = assetUrlOf(reply.posterPath);
  const thumbnailStripUrl = assetUrlOf(reply.thumbnailStripPath);
  const waveformUrl = assetUrlOf(reply.waveformPath);
  if (posterUrl !== undefined) result.posterUrl = posterUrl;
  if (thumbnailStripUrl !== undefined) result.thumbnailStripUrl = thumbnailStripUrl;
  if (waveformUrl !== undefined) result.waveformUrl = waveformUrl;
  return result;
}

/** The FFmpeg in use; null outside the desktop application, on failure or on a reply that is no object. */
export async function getFfmpegStatus(): Promise<FfmpegStatus | null> {
  if (!isDesktopApp()) {
    return null;
  }
  try {
    const reply = await invokeCommand<unknown>("ffmpeg_status");
    return typeof reply === "object" && reply !== null && !Array.isArray(reply) ? (reply as FfmpegStatus) : null;
  } catch {
    return null;
  }
}

/** Verifies and stores the user's FFmpeg; null clears it. */
export async function setFfmpegPath(path: string | null): Promise<FfmpegStatus> {
  return invokeCommand<FfmpegStatus>("set_ffmpeg_path", { path });
}

export async function downloadFfmpeg(onProgress?: FractionCallback | null): Promise<FfmpegStatus> {
  return invokeCommand<FfmpegStatus>("download_ffmpeg", { onProgress: progressChannel(onProgress) });
}

export async function cancelFfmpegDownload(): Promise<void> {
  await invokeCommand<null>("cancel_ffmpeg_download");
}
