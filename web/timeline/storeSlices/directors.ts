// Director clips, the shots to generate, and their sources.

import { findDirectorClip, mergeClipPatch, newTimelineId, normalizeDirectorClip, normalizeFps, normalizeTimeline, SHORTEST_CLIP_SECONDS } from "../model";
import { changeRunner } from "./change";
import { replaceDirector, sameContent, withinLimits } from "./edits";
import type { DirectorActions, TimelineSlice } from "./state";

export const directorsSlice: TimelineSlice<DirectorActions> = (...slice) => {
  const change = changeRunner(...slice);
  return {
    addDirectorClip: (input, options) =>
      change(options, (timeline) => {
        const fps = normalizeFps(timeline.fps);
        const id = input.id ?? newTimelineId("generator");
        const director = withinLimits(
          normalizeDirectorClip(
            {
              ...input,
              id,
              name: input.name ?? "Shot",
              status: input.status ?? "draft",
              sources: input.sources ?? [],
              startFrame: undefined,
              durationFrames: undefined,
              startSeconds: Math.max(0, Number.isFinite(input.startSeconds) ? input.startSeconds : 0),
              durationSeconds: Math.max(SHORTEST_CLIP_SECONDS, Number.isFinite(input.durationSeconds) ? input.durationSeconds : 0),
            },
            fps,
          ),
          fps,
        );
        const rest = timeline.directorClips.filter((other) => other.id !== id);
        return { timeline: normalizeTimeline({ ...timeline, directorClips: [...rest, director] }), selection: [id], result: id };
      }),

    updateDirectorClip: (id, patch, options) =>
      change(options, (timeline) => {
        if (findDirectorClip(timeline, id) === undefined) return { timeline, result: undefined };
        const fps = normalizeFps(timeline.fps);
        const next = replaceDirector(timeline, id, (director) =>
          withinLimits({ ...mergeClipPatch(director, patch), id, sources: patch.sources ?? director.sources }, fps),
        );
        return { timeline: sameContent(next, timeline) ? timeline : next, selection: [id], result: undefined };
      }),

    updateDirectorSource: (directorId, sourceId, patch, options) =>
      change(options, (timeline) => {
        const director = findDirectorClip(timeline, directorId);
        if (director === undefined || !director.sources.some((source) => source.id === sourceId)) return { timeline, result: undefined };
        const fps = normalizeFps(timeline.fps);
        const next = replaceDirector(timeline, directorId, (current) => {
          const sources = current.sources.map((source) =>
            source.id === sourceId ? withinLimits({ ...mergeClipPatch(source, patch), id: sourceId }, fps) : source,
          );
          const normalized = normalizeDirectorClip({ ...current, sources }, fps);
          return { ...normalized, sources: [...normalized.sources].sort((a, b) => (a.startFrame ?? 0) - (b.startFrame ?? 0)) };
        });
        return { timeline: sameContent(next, timeline) ? timeline : next, selection: [directorId], result: undefined };
      }),
  };
};
