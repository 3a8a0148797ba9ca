// The undo history, and a timeline loaded whole.

import { describe, expect, it } from "vitest";

import { clipAt, layout, timelineOf, trackOf } from "../model/fixtures";
import { store, storedTimelinePerTest } from "../testing/timelineStore";
import { HISTORY_LIMIT, useTimelineStore } from "../timelineStore";

storedTimelinePerTest();

describe("the undo history", () => {
  it("starts a new timeline for nothing: 288 frames at 24 fps with V1 and A1", () => {
    store().selectClip("a");
    store().moveClips(["top"], 1);
    store().loadTimeline();
    const { timeline, selectedClipId, selectedClipIds, undoStack, redoStack } = store();
    expect(timeline).toMatchObject({ id: "timeline", name: "", aspectRatio: "16:9", resolution: "1080p", fps: 24, durationFrames: 288 });
    expect(timeline.tracks.map(({ id, name, kind }) => [id, name, kind])).toEqual([
      ["V1", "Video 1", "video"],
      ["A1", "Audio 1", "audio"],
    ]);
    expect(timeline.createdAt).toBe(timeline.updatedAt);
    expect([selectedClipId, selectedClipIds, undoStack, redoStack]).toEqual([null, [], [], []]);
  });

  it("keeps the newest 80 undo snapshots", () => {
    const first = store().timeline;
    for (let step = 1; step <= HISTORY_LIMIT + 1; step += 1) store().setFormat({ aspectRatio: `${step}:1` });
    const { undoStack } = store();
    expect(undoStack).toHaveLength(HISTORY_LIMIT);
    expect(undoStack).not.toContain(first);
    expect(undoStack[0]!.aspectRatio).toBe("1:1");
  });

  it("makes one undo step of a captured gesture", () => {
    const before = store().timeline;
    const snapshot = store().captureHistorySnapshot();
    for (let step = 0; step < 10; step += 1) store().moveClips(["top"], 0.5, { recordHistory: false });
    expect(store().undoStack).toEqual([]);
    store().commitHistorySnapshot(snapshot);
    expect(store().undoStack).toEqual([before]);
    expect(layout(store().timeline).V2).toEqual(["top@5-7"]);
    store().undo();
    expect(layout(store().timeline).V2).toEqual(["top@0-2"]);
    expect(store().timeline.updatedAt).not.toBe(before.updatedAt);
    store().redo();
    expect(layout(store().timeline).V2).toEqual(["top@5-7"]);
  });

  it("drops a selected clip that undo takes away or that sits on a locked track", () => {
    const added = store().addClip({ kind: "video", name: "new", durationSeconds: 1, startSeconds: 0, trackId: "V2" })!;
    expect(store().selectedClipId).toBe(added);
    store().undo();
    expect([store().selectedClipId, store().selectedClipIds]).toEqual([null, []]);

    store().updateTrack("V2", { locked: true }, { recordHistory: false });
    store().setFormat({ resolution: "720p" });
    useTimelineStore.setState({ selectedClipId: "top", selectedClipIds: ["top"] });
    store().undo();
    expect(store().selectedClipId).toBeNull();
  });

  it("loads a stored sample timeline without its name and its media-less sample clips", () => {
    store().loadTimeline({
      ...timelineOf([trackOf("V1", [clipAt("clip-city-still", 0, 2, { asset: undefined }), clipAt("mine", 2, 2)]), trackOf("A1", [])]),
      name: "Cyberpunk opener",
    });
    expect(store().timeline.name).toBe("");
    expect(layout(store().timeline).V1).toEqual(["mine@2-4"]);
  });
});
