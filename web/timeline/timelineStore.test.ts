import { afterEach, describe, expect, it } from "vitest";

import { createTimeline } from "./model/timeline";
import { useTimelineStore } from "./timelineStore";

describe("the timeline store", () => {
  afterEach(() => useTimelineStore.getState().loadTimeline());

  it("keeps the timeline it is given and forgets the clip selection", () => {
    const stored = { ...createTimeline(new Date("2026-02-01T00:00:00.000Z")), id: "timeline-stored", name: "Trailer" };
    useTimelineStore.getState().selectClip("clip-1");
    useTimelineStore.getState().loadTimeline(stored);
    expect(useTimelineStore.getState().timeline).toBe(stored);
    expect(useTimelineStore.getState().selectedClipId).toBeNull();
  });

  it.each([undefined, null])("starts a new default timeline for %s", (nothing) => {
    useTimelineStore.getState().selectClip("clip-1");
    const before = useTimelineStore.getState().timeline;
    useTimelineStore.getState().loadTimeline(nothing);
    const { timeline, selectedClipId } = useTimelineStore.getState();
    expect(timeline).not.toBe(before);
    expect(selectedClipId).toBeNull();
    expect(timeline).toMatchObject({
      id: "timeline",
      name: "",
      aspectRatio: "16:9",
      resolution: "1080p",
      fps: 24,
      durationFrames: 288,
      durationSeconds: 12,
      playheadFrame: 0,
      tracks: [
        { id: "V1", kind: "video", name: "Video 1", clips: [] },
        { id: "A1", kind: "audio", name: "Audio 1", clips: [] },
      ],
      directorClips: [],
    });
    expect(timeline.createdAt).toBe(timeline.updatedAt);
  });
});
