// Clips joined into a group, which select and move as one, and parted again.

import { newTimelineId, widenToGroups, type TimelineClip } from "../model";
import { changeRunner } from "./change";
import type { ClipGroupActions, TimelineSlice } from "./state";

export const clipGroupsSlice: TimelineSlice<ClipGroupActions> = (...slice) => {
  const change = changeRunner(...slice);
  return {
    groupClips: (clipIds, options) =>
      change(options, (timeline) => {
        const ids = new Set(clipIds);
        const members = timeline.tracks.flatMap((track) => track.clips.filter((clip) => ids.has(clip.id)));
        if (members.length < 2) return { timeline, result: undefined };
        const groupId = newTimelineId("group");
        const tracks = timeline.tracks.map((track) =>
          track.clips.some((clip) => ids.has(clip.id))
            ? { ...track, clips: track.clips.map((clip) => (ids.has(clip.id) ? { ...clip, groupId } : clip)) }
            : track,
        );
        return { timeline: { ...timeline, tracks }, result: undefined };
      }),

    ungroupClips: (clipIds, options) =>
      change(options, (timeline) => {
        const ids = new Set(widenToGroups(timeline, clipIds));
        const grouped = (clip: TimelineClip) => ids.has(clip.id) && clip.groupId !== undefined;
        if (!timeline.tracks.some((track) => track.clips.some(grouped))) return { timeline, result: undefined };
        const tracks = timeline.tracks.map((track) =>
          track.clips.some(grouped)
            ? {
                ...track,
                clips: track.clips.map((clip) => {
                  if (!grouped(clip)) return clip;
                  const { groupId: _dropped, ...rest } = clip;
                  return rest;
                }),
              }
            : track,
        );
        return { timeline: { ...timeline, tracks }, result: undefined };
      }),
  };
};
