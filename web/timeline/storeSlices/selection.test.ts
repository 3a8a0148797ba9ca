// Which clips are selected.

import { describe, expect, it } from "vitest";

import { store, storedTimelinePerTest } from "../testing/timelineStore";

storedTimelinePerTest();

describe("the clip selection", () => {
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
});
