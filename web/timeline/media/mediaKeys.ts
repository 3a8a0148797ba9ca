// Which media files the timeline's clips need pictures and waveforms for,
// how many strip tiles and peaks to ask for, and how a clip's length follows
// its media once the media's own length is known.

import { clipInFrame, clipOutFrame, type Timeline, type TimelineClip } from "../model";
import { clipLocalPath } from "../preview/previewModel";

export type CachedKind = "image" | "video" | "audio";

/** One media file the cache is asked about, whichever clips share it. */
export interface MediaTarget {
  kind: CachedKind;
  path: string;
}

/** Strip tiles of a video: one per two seconds, 4 to 120. */
export function frameCountForDuration(seconds: number): number {
  return Math.min(120, Math.max(4, Math.ceil(seconds / 2)));
}

/** Waveform peaks: about 40 a second in steps of 128, 640 to 12,000. */
export function peakCountForDuration(seconds: number): number {
  return Math.min(12000, Math.max(640, Math.ceil((seconds * 40) / 128) * 128));
}

const isCachedKind = (kind: string): kind is CachedKind => kind === "image" || kind === "video" || kind === "audio";

interface KeyedTarget extends MediaTarget {
  key: string;
}

// Asked for every clip on every change while a clip is dragged; clip records
// are replaced, never changed, so a record's target is worked out once.
const targetsOfClips = new WeakMap<TimelineClip, KeyedTarget | null>();

function targetOf(clip: TimelineClip): KeyedTarget | null {
  let target = targetsOfClips.get(clip);
  if (target === undefined) {
    const path = clipLocalPath(clip);
    const kind = clip.kind;
    target = path !== undefined && isCachedKind(kind) ? { key: `${kind}|${path}`, kind, path } : null;
    targetsOfClips.set(clip, target);
  }
  return target;
}

/** The cache key of a clip's media, or null for text and clips without a local file. */
export function mediaKeyOf(clip: TimelineClip): string | null {
  return targetOf(clip)?.key ?? null;
}

/** Every media file of the timeline's clips, by key. */
export function mediaTargets(timeline: Timeline): Map<string, MediaTarget> {
  const targets = new Map<string, MediaTarget>();
  for (const track of timeline.tracks) {
    for (const clip of track.clips) {
      const target = targetOf(clip);
      if (target !== null && !targets.has(target.key)) targets.set(target.key, { kind: target.kind, path: target.path });
    }
  }
  return targets;
}

/** Differences this small are rounding, not a clip cut shorter on purpose. */
const FIT_TOLERANCE_SECONDS = 0.05;

/**
 * The change that makes an untouched clip as long as its media, or null when
 * the clip keeps its length: an image, a clip with an in or out point or at
 * another speed was shaped by someone and is left alone.
 */
export function lengthFitPatch(clip: TimelineClip, mediaSeconds: number, fps: number): Partial<TimelineClip> | null {
  if (clip.kind === "image" || !(mediaSeconds > 0)) return null;
  if ((clip.speed ?? 1) !== 1 || clipInFrame(clip, fps) !== undefined || clipOutFrame(clip, fps) !== undefined) return null;
  if (Math.abs(clip.durationSeconds - mediaSeconds) <= FIT_TOLERANCE_SECONDS) return null;
  const patch: Partial<TimelineClip> = { durationSeconds: mediaSeconds };
  if (clip.source !== undefined) patch.source = { ...clip.source, durationSeconds: mediaSeconds };
  return patch;
}
