import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { useSettingsStore } from "../shell";
import { clipAt, layout, timelineOf, trackOf } from "./model/fixtures";
import { HISTORY_LIMIT, useTimelineStore } from "./timelineStore";

const store = () => useTimelineStore.getState();

const STORED = timelineOf(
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

describe("the timeline store", () => {
  beforeEach(() => {
    useSettingsStore.setState({ mainTrackMagnet: true });
    store().loadTimeline(STORED);
  });
  afterEach(() => store().loadTimeline());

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

  it("drops the clips of a track from the selection when it is locked", () => {
    store().selectClips(["top", "a"]);
    store().updateTrack("V1", { locked: true });
    expect([store().selectedClipId, store().selectedClipIds]).toEqual(["top", ["top"]]);
  });

  it("selects whole groups and toggles them", () => {
    store().selectClip("b");
    expect([store().selectedClipId, store().selectedClipIds]).toEqual(["b", ["b", "music"]]);
    store().toggleClipSelection("top");
    expect(store().selectedClipIds).toEqual(["b", "music", "top"]);
    store().toggleClipSelection("music");
    expect([store().selectedClipId, store().selectedClipIds]).toEqual(["top", ["top"]]);
  });

  it("moves the playhead without an undo step or a new updatedAt", () => {
    store().setPlayheadSeconds(2.51);
    expect(store().timeline).toMatchObject({ playheadFrame: 60, playheadSeconds: 2.5, updatedAt: STORED.updatedAt });
    store().setPlayheadSeconds(999);
    expect(store().timeline.playheadFrame).toBe(288);
    expect(store().undoStack).toEqual([]);
  });

  it.each<[string, () => unknown]>([
    ["setFormat with the same values", () => store().setFormat({ aspectRatio: "16:9", resolution: "1080p" })],
    ["removeClips of a director clip", () => store().removeClips(["shot"])],
    ["removeClip of an unknown id", () => store().removeClip("nope")],
    ["moveClip of an unknown id", () => store().moveClip("nope", "V1", 1)],
    ["moveClip to an unknown track", () => store().moveClip("a", "V7", 1)],
    ["moveClips of an unknown id", () => store().moveClips(["nope"], 1)],
    ["splitClip of an unknown id", () => store().splitClip("nope", 1)],
    ["updateClip of an unknown id", () => store().updateClip("nope", { name: "x" })],
    ["updateClip with the same values", () => store().updateClip("a", { name: "a", startSeconds: 0 })],
    ["updateTrack of an unknown id", () => store().updateTrack("V9", { hidden: true })],
    ["updateDirectorClip of an unknown id", () => store().updateDirectorClip("nope", { prompt: "x" })],
    ["updateDirectorSource of an unknown source", () => store().updateDirectorSource("shot", "nope", { name: "x" })],
    ["groupClips of one clip", () => store().groupClips(["a", "nope"])],
    ["ungroupClips of ungrouped clips", () => store().ungroupClips(["a"])],
    ["selectClip of an unknown id", () => store().selectClip("nope")],
    ["settleTimeline of a settled timeline", () => store().settleTimeline()],
    ["moveClipToNewTrack of an unknown id", () => store().moveClipToNewTrack("nope")],
    ["undo with no history", () => store().undo()],
  ])("leaves the same state object for %s", (_name, action) => {
    const before = store();
    action();
    expect(store()).toBe(before);
  });

  it("neither moves, splits, removes nor selects clips of locked tracks, but updates and groups them", () => {
    store().updateTrack("V2", { locked: true }, { recordHistory: false });
    const before = store();
    store().moveClips(["top"], 1);
    store().splitClips(["top"], 1);
    store().removeClips(["top"]);
    store().selectClip("top");
    store().moveClip("top", "V1", 5);
    expect(store()).toBe(before);
    store().updateClip("top", { name: "Renamed" });
    store().groupClips(["top", "a"]);
    const top = store().timeline.tracks[0]!.clips[0]!;
    expect(top.name).toBe("Renamed");
    expect(top.groupId).toMatch(/^group-/);
  });

  it("removes a clip, drops its emptied track and packs the main track", () => {
    store().removeClips(["top", "a"]);
    expect(layout(store().timeline)).toEqual({ V1: ["b@0-2"], A1: ["music@0-4"] });
    expect(store().undoStack).toHaveLength(1);
  });

  it("adds a clip where its centre falls on the main track, with a new id", () => {
    const id = store().addClip({ kind: "image", name: "still", durationSeconds: 2, startSeconds: 1.5, trackId: "V1" });
    expect(id).toMatch(/^clip-/);
    expect(layout(store().timeline).V1).toEqual(["a@0-2", `${id}@2-4`, "b@4-6"]);
    expect(store().addClip({ kind: "image", name: "x", durationSeconds: 1, startSeconds: 0, trackId: "V9" })).toBeNull();
  });

  it("packs nothing while the magnet is off", () => {
    useSettingsStore.setState({ mainTrackMagnet: false });
    store().removeClips(["a"]);
    expect(layout(store().timeline).V1).toEqual(["b@2-4"]);
  });

  it("splits at the playhead time and selects the right parts", () => {
    const [right] = store().splitClips(["top"], 1);
    expect(store().selectedClipIds).toEqual([right]);
    expect(store().timeline.playheadFrame).toBe(24);
    expect(layout(store().timeline).V2).toEqual(["top@0-1", `${right}@1-2`]);
  });

  it("keeps director clips at least 0.1 s long and sources sorted by start", () => {
    const id = store().addDirectorClip({ name: "Opening", startSeconds: -3, durationSeconds: 0, sources: [] });
    expect(store().timeline.directorClips.find((director) => director.id === id)).toMatchObject({
      id: expect.stringMatching(/^generator-/),
      status: "draft",
      startFrame: 0,
      durationFrames: 2,
    });
    store().updateDirectorClip("shot", {
      sources: [
        { id: "s1", kind: "image", name: "one", startSeconds: 0, durationSeconds: 0.5 },
        { id: "s2", kind: "image", name: "two", startSeconds: 0.5, durationSeconds: 0.5 },
      ],
    });
    store().updateDirectorSource("shot", "s1", { startSeconds: 0.75 });
    const shot = store().timeline.directorClips.find((director) => director.id === "shot")!;
    expect(shot.sources.map((source) => [source.id, source.startFrame])).toEqual([
      ["s2", 12],
      ["s1", 18],
    ]);
    expect(store().selectedClipId).toBe("shot");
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
