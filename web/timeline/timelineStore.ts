// The timeline of the active workflow and its clip selection. The workflow
// controller loads a workflow's timeline here when its tab becomes active and
// reads it back when the workflow is collected or saved.

import { create } from "zustand";

import { createTimeline, type Timeline } from "./model/timeline";

export interface TimelineStore {
  timeline: Timeline;
  selectedClipId: string | null;
  /** Selects a clip; null clears the clip selection. */
  selectClip(clipId: string | null): void;
  /** Replaces the timeline (a new default one for nothing) and clears the clip selection. */
  loadTimeline(timeline?: Timeline | null): void;
}

export const useTimelineStore = create<TimelineStore>()((set) => ({
  timeline: createTimeline(),
  selectedClipId: null,
  selectClip: (clipId) => set({ selectedClipId: clipId }),
  loadTimeline: (timeline) => set({ timeline: timeline ?? createTimeline(), selectedClipId: null }),
}));
