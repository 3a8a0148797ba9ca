// The timeline as the workflow feature reads and loads it: the workflow's
// tabs and documents carry it, a selection on the canvas drops the
// timeline's, and a node's output wire released over it brings a clip. The
// composition root hands this face to the workflow feature.

import { createTimeline, type Timeline } from "./model/timeline";
import { dropOutputOnTimeline, type TimelineOutputDrop } from "./outputDrop";
import { useTimelineStore } from "./timelineStore";

export interface TimelineAccess {
  current(): Timeline;
  /** Shows a workflow's timeline; anything not a timeline shows an empty one. */
  load(timeline: Timeline | null): void;
  clearClipSelection(): void;
  /** A wire released over the timeline at a window point, with its port's first output. */
  dropOutput(drop: TimelineOutputDrop): void;
}

export const UNCONNECTED_TIMELINE: TimelineAccess = {
  current: () => createTimeline(),
  load: () => undefined,
  clearClipSelection: () => undefined,
  dropOutput: () => undefined,
};

export function timelineAccess(): TimelineAccess {
  const store = () => useTimelineStore.getState();
  return {
    current: () => store().timeline,
    load: (timeline) => store().loadTimeline(timeline),
    clearClipSelection: () => store().selectClip(null),
    dropOutput: dropOutputOnTimeline,
  };
}
