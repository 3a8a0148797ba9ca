// What Split, Delete Before and Delete After act on, and how each target
// changes: the selected clips under the playhead, else every picture or
// text clip of an unlocked track under it.

import {
  clipDurationFrames,
  clipInFrame,
  clipStartFrame,
  normalizeFps,
  type Timeline,
  type TimelineClip,
} from "../model";

/** Strictly inside: a cut on either edge would leave an empty part. */
export function playheadInside(clip: TimelineClip, playheadFrame: number, fps: number): boolean {
  const start = clipStartFrame(clip, fps);
  return start < playheadFrame && playheadFrame < start + clipDurationFrames(clip, fps);
}

export function playheadTargets(timeline: Timeline, selectedIds: readonly string[], playheadFrame: number): string[] {
  const fps = normalizeFps(timeline.fps);
  const under = (clip: TimelineClip) => playheadInside(clip, playheadFrame, fps);
  const selected = new Set(selectedIds);
  const chosen = timeline.tracks.flatMap((track) => track.clips.filter((clip) => selected.has(clip.id) && under(clip)));
  if (chosen.length > 0) return chosen.map((clip) => clip.id);
  return timeline.tracks
    .filter((track) => !track.locked && track.kind !== "audio")
    .flatMap((track) => track.clips.filter(under))
    .map((clip) => clip.id);
}

const hasMediaTime = (clip: TimelineClip): boolean => clip.kind === "video" || clip.kind === "audio";

/** The clip starting at the playhead, its media following. */
export function deleteBeforePatch(clip: TimelineClip, playheadFrame: number, fps: number): Partial<TimelineClip> {
  const start = clipStartFrame(clip, fps);
  const end = start + clipDurationFrames(clip, fps);
  const patch: Partial<TimelineClip> = { startFrame: playheadFrame, durationFrames: end - playheadFrame };
  if (hasMediaTime(clip)) patch.sourceInFrame = (clipInFrame(clip, fps) ?? 0) + Math.round((playheadFrame - start) * (clip.speed ?? 1));
  return patch;
}

/** The clip ending at the playhead. */
export function deleteAfterPatch(clip: TimelineClip, playheadFrame: number, fps: number): Partial<TimelineClip> {
  const start = clipStartFrame(clip, fps);
  const patch: Partial<TimelineClip> = { durationFrames: playheadFrame - start };
  if (hasMediaTime(clip)) {
    const inFrame = clipInFrame(clip, fps) ?? 0;
    patch.sourceOutFrame = inFrame + Math.round((playheadFrame - start) * (clip.speed ?? 1));
  }
  return patch;
}
