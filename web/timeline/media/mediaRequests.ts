// The open editor's requests for its clips' media: the cache once per media
// file, the length fitting once per clip, the download of remote-only media
// once per clip. One instance lives as long as the editor is open, so a file
// or clip that comes back after it left is treated as new.

import type { FfmpegStatus, TimelineMediaCacheRequest } from "../../bridge";
import { ensureFfmpegReady } from "../../ffmpeg";
import { getActiveWorkflowPath } from "../../model";
import { findTimelineClip, normalizeFps, type Timeline } from "../model";
import { timelineServices } from "../timelineServices";
import { useTimelineStore } from "../timelineStore";
import { readWaveformPeaks } from "../waveform/waveformPeaks";
import { setMediaEntry, keepMediaEntries, type MediaCacheEntry } from "./mediaCacheStore";
import { frameCountForDuration, lengthFitPatch, mediaKeyOf, peakCountForDuration, type MediaTarget } from "./mediaKeys";
import { probeMediaSeconds } from "./probe";
import { assetWithLocalMedia, localizeClipMedia, needsLocalMedia } from "./remoteMedia";

/** Strip tiles the native side makes when the request names none. */
const DEFAULT_STRIP_FRAMES = 8;

// The setup dialog interrupts; the timeline offers it once per run and then
// waits for the user to set FFmpeg up elsewhere (the status change re-asks).
let setupOffered = false;

function offerFfmpegSetupOnce(): void {
  if (setupOffered) return;
  setupOffered = true;
  ensureFfmpegReady().catch((error: unknown) => console.error("[Timeline] FFmpeg setup failed", error));
}

/** Absent: not asked yet. Null: the native side gave none, and the cache meets its own error. */
export type KnownFfmpegStatus = FfmpegStatus | null | undefined;

export class TimelineMediaRequests {
  /** Keys asked while the editor is open, each with the number of its request. */
  private readonly asked = new Map<string, number>();
  private lastRequest = 0;
  private readonly fitted = new Set<string>();
  private readonly localized = new Set<string>();
  private disposed = false;

  /** Ends this editor's requests: answers still on their way are dropped. */
  dispose(): void {
    this.asked.clear();
    this.disposed = true;
  }

  /** Asks for every media file not asked yet and forgets the files no clip uses any more. */
  sync(targets: ReadonlyMap<string, MediaTarget>, ffmpeg: KnownFfmpegStatus): void {
    if (this.disposed) return;
    for (const key of [...this.asked.keys()]) {
      if (!targets.has(key)) this.asked.delete(key);
    }
    keepMediaEntries(new Set(targets.keys()));
    for (const [key, target] of targets) {
      if (this.asked.has(key)) continue;
      if (target.kind !== "image") {
        if (ffmpeg === undefined) continue;
        if (ffmpeg !== null && ffmpeg.source === "none") {
          offerFfmpegSetupOnce();
          continue;
        }
      }
      this.lastRequest += 1;
      this.asked.set(key, this.lastRequest);
      void this.prepare(key, target, this.lastRequest);
    }
  }

  private async prepare(key: string, target: MediaTarget, request: number): Promise<void> {
    // A key dropped (or dropped and asked again) meanwhile must not take this answer.
    const current = () => this.asked.get(key) === request;
    const publish = (entry: MediaCacheEntry) => {
      if (current()) setMediaEntry(key, entry);
    };
    publish({ status: "preparing" });
    let durationSeconds: number | undefined;
    try {
      if (target.kind !== "image") {
        try {
          durationSeconds = await probeMediaSeconds(target.path);
        } catch (error) {
          console.warn("[Timeline] Media probe failed", error);
        }
        publish({ status: "preparing", durationSeconds });
      }
      const cacheRequest: TimelineMediaCacheRequest = { kind: target.kind, path: target.path, workflowPath: getActiveWorkflowPath() };
      if (durationSeconds !== undefined) {
        cacheRequest.durationSeconds = durationSeconds;
        cacheRequest.frameCount = frameCountForDuration(durationSeconds);
        cacheRequest.waveformPeakCount = peakCountForDuration(durationSeconds);
      }
      const reply = await timelineServices.prepareTimelineMediaCache(cacheRequest);
      let waveformPeaks: number[] | undefined;
      try {
        waveformPeaks = await readWaveformPeaks(reply.waveformPeakPath);
      } catch (error) {
        console.warn("[Timeline] Failed to read waveform peaks", error);
      }
      const distinctStrip = reply.thumbnailStripPath !== null && reply.thumbnailStripPath !== reply.posterPath;
      const entry: MediaCacheEntry = { status: "ready", durationSeconds, thumbnailUrl: reply.thumbnailStripUrl ?? reply.posterUrl, waveformPeaks };
      if (target.kind === "video" && distinctStrip) entry.frameCount = cacheRequest.frameCount ?? DEFAULT_STRIP_FRAMES;
      publish(entry);
    } catch (error) {
      console.error("[Timeline] Failed to prepare media cache", error);
      publish({ status: "failed", durationSeconds });
    }
  }

  /** Fits each clip once to its media's probed length, without an undo step: the user did not make this change. */
  fitLengths(timeline: Timeline, entries: Readonly<Record<string, MediaCacheEntry>>): void {
    const fps = normalizeFps(timeline.fps);
    for (const track of timeline.tracks) {
      for (const clip of track.clips) {
        if (this.fitted.has(clip.id)) continue;
        const key = mediaKeyOf(clip);
        const seconds = key === null ? undefined : entries[key]?.durationSeconds;
        if (seconds === undefined) continue;
        this.fitted.add(clip.id);
        const patch = lengthFitPatch(clip, seconds, fps);
        if (patch !== null) useTimelineStore.getState().updateClip(clip.id, patch, { recordHistory: false });
      }
    }
  }

  /** Downloads each remote-only clip's media once and points the clip at the file. */
  localizeRemoteClips(timeline: Timeline): void {
    for (const track of timeline.tracks) {
      for (const clip of track.clips) {
        if (this.localized.has(clip.id) || !needsLocalMedia(clip)) continue;
        this.localized.add(clip.id);
        localizeClipMedia(clip).then(
          (media) => {
            if (this.disposed) return;
            const found = media === null ? undefined : findTimelineClip(useTimelineStore.getState().timeline, clip.id);
            if (media === null || found === undefined) return;
            useTimelineStore.getState().updateClip(clip.id, { asset: assetWithLocalMedia(found.clip, media) }, { recordHistory: false });
          },
          (error: unknown) => console.error("[Timeline] Failed to localize remote clip media", error),
        );
      }
    }
  }
}
