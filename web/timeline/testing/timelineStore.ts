// Shared set-up of the timeline store's tests: each test starts from one
// stored timeline with the settings store connected and the magnet on, and
// leaves a new timeline behind.

import { afterEach, beforeEach } from "vitest";

import { useSettingsStore } from "../../shell";
import { connectPerTest } from "../../test/connectPerTest";
import { clipAt, timelineOf, trackOf } from "../model/fixtures";
import { connectTimelinePorts } from "../ports";
import { useTimelineStore } from "../timelineStore";

export const store = () => useTimelineStore.getState();

/** V2 with "top"; V1 with "a" and "b", and "b" grouped with "music" on A1; one director clip "shot". */
export const STORED = timelineOf(
  [
    trackOf("V2", [clipAt("top", 0, 2)]),
    trackOf("V1", [clipAt("a", 0, 2), clipAt("b", 2, 2, { groupId: "g" })]),
    trackOf("A1", [clipAt("music", 0, 4, { kind: "audio", groupId: "g" })]),
  ],
  {
    updatedAt: "2026-01-01T00:00:00.000Z",
    directorClips: [{ id: "shot", name: "Shot", startSeconds: 0, durationSeconds: 1, sources: [] }],
  },
);

/** The settings store, connected as the composition root connects it. */
export const studioSettings = () => useSettingsStore.getState();

export function storedTimelinePerTest(): void {
  connectPerTest(() => connectTimelinePorts({ settings: studioSettings }));
  beforeEach(() => {
    useSettingsStore.setState({ mainTrackMagnet: true });
    store().loadTimeline(STORED);
  });
  afterEach(() => store().loadTimeline());
}
