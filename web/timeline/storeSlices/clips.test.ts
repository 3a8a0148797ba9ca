// Placing clips on the tracks, with the track rules and the magnet.

import { describe, expect, it } from "vitest";

import { useSettingsStore } from "../../shell";
import { layout } from "../model/fixtures";
import { connectTimelinePorts } from "../ports";
import { store, storedTimelinePerTest } from "../testing/timelineStore";

storedTimelinePerTest();

describe("clips on the tracks", () => {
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

  it("goes by the magnet setting the studio hands it, not by a store it was not given", () => {
    const disconnect = connectTimelinePorts({ settings: () => ({ mainTrackMagnet: false }) });
    try {
      expect(useSettingsStore.getState().mainTrackMagnet).toBe(true);
      store().removeClips(["a"]);
      expect(layout(store().timeline).V1).toEqual(["b@2-4"]);
    } finally {
      disconnect();
    }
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
});
