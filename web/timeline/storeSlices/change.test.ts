// Every change of the timeline: one that changes nothing keeps the very state object.

import { describe, expect, it } from "vitest";

import { store, storedTimelinePerTest } from "../testing/timelineStore";

storedTimelinePerTest();

describe("a change of the timeline", () => {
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
});
