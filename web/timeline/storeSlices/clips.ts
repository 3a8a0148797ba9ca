// Placing clips on the tracks: adding, moving, removing, settling, splitting
// and editing them, with the track rules and the magnet after each change.

import {
  findTimelineClip,
  mergeClipPatch,
  moveClipToNewTrack,
  moveClips,
  newTimelineId,
  normalizeFps,
  normalizeTimeline,
  packMainTrack,
  secondsToFrames,
  settleClip,
  SHORTEST_CLIP_SECONDS,
  splitClips,
} from "../model";
import { changeRunner } from "./change";
import { clipWithinLimits, magnet, replaceClip, sameContent, settledAndPacked } from "./edits";
import type { ClipActions, TimelineSlice } from "./state";

export const clipsSlice: TimelineSlice<ClipActions> = (...slice) => {
  const [, get] = slice;
  const change = changeRunner(...slice);
  return {
    addClip: (input, options) =>
      change(options, (timeline) => {
        const fps = normalizeFps(timeline.fps);
        if (!timeline.tracks.some((track) => track.id === input.trackId)) return { timeline, result: null };
        const { trackId, ...members } = input;
        const clip = clipWithinLimits(
          {
            id: newTimelineId("clip"),
            kind: members.kind,
            name: members.name,
            ...(members.asset === undefined ? {} : { asset: members.asset }),
            ...(members.source === undefined ? {} : { source: members.source }),
            startSeconds: Math.max(0, Number.isFinite(members.startSeconds) ? members.startSeconds : 0),
            durationSeconds: Math.max(SHORTEST_CLIP_SECONDS, Number.isFinite(members.durationSeconds) ? members.durationSeconds : 0),
          },
          fps,
        );
        const added = normalizeTimeline({
          ...timeline,
          tracks: timeline.tracks.map((track) => (track.id === trackId ? { ...track, clips: [...track.clips, clip] } : track)),
        });
        const settled = packMainTrack(settleClip(added, clip.id, magnet()), clip.id, magnet());
        return { timeline: settled, selection: [clip.id], result: clip.id };
      }),

    moveClip: (clipId, trackId, startSeconds, options) =>
      change(options, (timeline) => {
        const found = findTimelineClip(timeline, clipId);
        const target = timeline.tracks.find((track) => track.id === trackId);
        if (found === undefined || target === undefined || found.track.locked || target.locked) return { timeline, result: undefined };
        const fps = normalizeFps(timeline.fps);
        const startFrame = secondsToFrames(startSeconds, fps);
        const moved = { ...found.clip, startFrame };
        const tracks = timeline.tracks.map((track) => {
          if (track === target) return { ...track, clips: [...track.clips.filter((clip) => clip.id !== clipId), moved] };
          return track === found.track ? { ...track, clips: track.clips.filter((clip) => clip.id !== clipId) } : track;
        });
        const unmoved = target === found.track && startFrame === (found.clip.startFrame ?? -1);
        return { timeline: unmoved ? timeline : normalizeTimeline({ ...timeline, tracks }), selection: [clipId], result: undefined };
      }),

    moveClips: (clipIds, deltaSeconds, options) =>
      change(options, (timeline) => ({ timeline: moveClips(timeline, clipIds, deltaSeconds, magnet()), result: undefined })),

    removeClip: (clipId, options) => get().removeClips([clipId], options),

    removeClips: (clipIds, options) =>
      change(options, (timeline) => {
        const ids = new Set(clipIds);
        const hit = timeline.tracks.some((track) => !track.locked && track.clips.some((clip) => ids.has(clip.id)));
        if (!hit) return { timeline, result: undefined };
        const tracks = timeline.tracks.map((track) =>
          track.locked ? track : { ...track, clips: track.clips.filter((clip) => !ids.has(clip.id)) },
        );
        return { timeline: settledAndPacked({ ...timeline, tracks }), result: undefined };
      }),

    moveClipToNewTrack: (clipId, options) =>
      change(options, (timeline) => {
        const moved = moveClipToNewTrack(timeline, clipId);
        return { timeline: moved === timeline ? timeline : packMainTrack(moved, undefined, magnet()), result: undefined };
      }),

    settleClip: (clipId, options) => get().settleClips([clipId], options),

    settleClips: (clipIds, options) =>
      change(options, (timeline) => {
        let next = timeline;
        for (const id of clipIds) {
          if (findTimelineClip(next, id) === undefined) continue;
          next = packMainTrack(settleClip(next, id, magnet()), id, magnet());
        }
        return { timeline: next, result: undefined };
      }),

    settleTimeline: (options) => change(options, (timeline) => ({ timeline: settledAndPacked(timeline), result: undefined })),

    splitClip: (clipId, seconds, options) => get().splitClips([clipId], seconds, options)[0] ?? null,

    splitClips: (clipIds, seconds, options) =>
      change(options, (timeline) => {
        const { timeline: split, rightIds } = splitClips(timeline, clipIds, seconds);
        if (rightIds.length === 0) return { timeline, result: [] };
        return { timeline: packMainTrack(split, undefined, magnet()), selection: rightIds, result: rightIds };
      }),

    updateClip: (clipId, patch, options) =>
      change(options, (timeline) => {
        if (findTimelineClip(timeline, clipId) === undefined) return { timeline, result: undefined };
        const fps = normalizeFps(timeline.fps);
        const next = replaceClip(timeline, clipId, (clip) => clipWithinLimits({ ...mergeClipPatch(clip, patch), id: clip.id }, fps));
        return { timeline: sameContent(next, timeline) ? timeline : packMainTrack(next, undefined, magnet()), result: undefined };
      }),
  };
};
