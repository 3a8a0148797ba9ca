// A track's own settings (its name, and whether it is locked, hidden or
// muted) and the timeline's frame format.

import type { TimelineTrack } from "../model";
import { changeRunner } from "./change";
import type { TimelineSlice, TrackActions } from "./state";

export const tracksSlice: TimelineSlice<TrackActions> = (...slice) => {
  const change = changeRunner(...slice);
  return {
    updateTrack: (trackId, patch, options) =>
      change(options, (timeline) => {
        const track = timeline.tracks.find((candidate) => candidate.id === trackId);
        const { id: _id, clips: _clips, ...members } = patch as Partial<TimelineTrack>;
        const record = track as Record<string, unknown> | undefined;
        if (track === undefined || Object.entries(members).every(([key, value]) => record?.[key] === value)) {
          return { timeline, result: undefined };
        }
        const tracks = timeline.tracks.map((candidate) => (candidate === track ? { ...candidate, ...members } : candidate));
        return { timeline: { ...timeline, tracks }, result: undefined };
      }),

    setFormat: (format, options) =>
      change(options, (timeline) => {
        const aspectRatio = format.aspectRatio ?? timeline.aspectRatio;
        const resolution = format.resolution ?? timeline.resolution;
        if (aspectRatio === timeline.aspectRatio && resolution === timeline.resolution) return { timeline, result: undefined };
        return { timeline: { ...timeline, aspectRatio, resolution }, result: undefined };
      }),
  };
};
