import { describe, expect, it } from "vitest";

import { clipAt, timelineOf, trackOf } from "../model/fixtures";
import {
  asksForNewTrack,
  autoscrollStep,
  fitIntoGap,
  isMarqueeDrag,
  targetTrackId,
  trimClipEnd,
  trimClipStart,
  trimStartOf,
  volumeAtHeight,
} from "./gestures";
import { deleteAfterPatch, deleteBeforePatch, playheadTargets } from "./playheadCommands";
import { snapClipStart, snapPoints, snapRadiusSeconds, snapTime } from "./snap";

describe("snapping", () => {
  it.each([
    [12, 1, 0.12],
    [60, 1, 0.25],
    [1, 1, 0.03],
    [12, 4, 0.03],
  ])("a %d s timeline at zoom %d in 1200 px snaps within %d s", (seconds, zoom, radius) => {
    expect(snapRadiusSeconds(seconds, 1200, zoom)).toBeCloseTo(radius, 9);
  });

  it("collects edges, playhead and ticks once each, leaving out the moving clips", () => {
    const timeline = timelineOf([trackOf("V1", [clipAt("a", 0, 2), clipAt("b", 2, 1.5)]), trackOf("A1", [clipAt("m", 5, 1, { kind: "audio" })])], {
      playheadSeconds: 3,
      directorClips: [{ id: "d", name: "Shot", startSeconds: 7, durationSeconds: 1, sources: [] }],
    });
    expect(snapPoints(timeline, [1, 2], new Set(["m"]))).toEqual([0, 1, 2, 3, 3.5, 7, 8, 12]);
  });

  it("takes the nearest point in range, the later one on a tie, then clamps", () => {
    const points = [1, 2, 3];
    expect(snapTime(1.5, points, 0.5, { min: 0, max: 10 })).toBe(2);
    expect(snapTime(2.9, points, 0.12, { min: 0, max: 10 })).toBe(3);
    expect(snapTime(2.5, points, 0.12, { min: 0, max: 10 })).toBe(2.5);
    expect(snapTime(2.9, points, 0.12, { min: 0, max: 2.95 })).toBe(2.9);
    expect(snapTime(-1, points, 0.12, { min: 0, max: 10 })).toBe(0);
  });

  it("snaps a moving clip by whichever edge is nearer, never below 0", () => {
    const points = [0, 4, 10];
    expect(snapClipStart(3.95, 2, points, 0.12)).toBe(4);
    expect(snapClipStart(7.93, 2, points, 0.12)).toBe(8);
    expect(snapClipStart(3.9, 6.05, points, 0.12)).toBe(3.95);
    expect(snapClipStart(-0.05, 2, points, 0.12)).toBe(0);
    expect(snapClipStart(-3, 4.02, points, 0.12)).toBe(0);
  });
});

describe("moving a clip", () => {
  const spans = [
    { start: 0, end: 48 },
    { start: 96, end: 120 },
  ];

  it.each([
    ["a neighbour over the centre", 24, 20, 24, null],
    ["a gap shorter than the clip", 70, 60, 60, null],
    ["a start before the gap", 60, 40, 24, 48],
    ["an end past the gap", 90, 85, 24, 72],
    ["a start inside the gap", 70, 55, 24, 55],
    ["the open end after the last clip", 200, 190, 24, 190],
  ])("in a gap: %s", (_case, centre, proposed, duration, start) => {
    expect(fitIntoGap(spans, centre, proposed, duration)).toBe(start);
  });

  const timeline = timelineOf([
    trackOf("V2", [clipAt("top", 0, 2)]),
    trackOf("V1", [clipAt("a", 0, 2), clipAt("b", 2, 2)]),
    trackOf("A1", [clipAt("s", 0, 2, { kind: "audio" })]),
  ]);

  it.each([
    ["a picture above the top video track", "a", -1, true],
    ["a picture on a track", "a", 0, false],
    ["the only clip of the top track above it", "top", -1, false],
    ["the only clip of the bottom audio track below it", "s", 3, false],
    ["audio below the bottom audio track with company", "s", 5, false],
  ])("new track request: %s", (_case, clipId, row, asks) => {
    expect(asksForNewTrack(timeline, clipId, row)).toBe(asks);
  });

  it("aims at the unlocked track under the pointer that takes the clip, else its own", () => {
    const locked = { ...timeline, tracks: timeline.tracks.map((track) => (track.id === "V2" ? { ...track, locked: true } : track)) };
    const clip = timeline.tracks[1]!.clips[0]!;
    expect(targetTrackId(timeline, clip, "V1", 0, false)).toBe("V2");
    expect(targetTrackId(locked, clip, "V1", 0, false)).toBe("V1");
    expect(targetTrackId(timeline, clip, "V1", 2, false)).toBe("V1");
    expect(targetTrackId(timeline, clip, "V1", 0, true)).toBe("V1");
  });
});

describe("trimming", () => {
  const film = clipAt("film", 2, 2, { sourceInFrame: 24, speed: 2 });
  const track = trackOf("V2", [clipAt("before", 0, 1), film, clipAt("after", 5, 1)]);

  it("stops the start where the media begins, the in point never below 0", () => {
    const trim = trimStartOf(film, track, false, 24);
    expect(trimClipStart(trim, 30, 0)).toEqual({ startFrame: 36, durationFrames: 60, sourceInFrame: 0 });
    expect(trimClipStart(trim, 40, 0)).toEqual({ startFrame: 40, durationFrames: 56, sourceInFrame: 8 });
    expect(trimClipStart(trim, 95, 0)).toEqual({ startFrame: 94, durationFrames: 2, sourceInFrame: 116 });
  });

  it("stops at the previous clip's end and the next clip's start without ripple", () => {
    const loose = clipAt("loose", 2, 2, { sourceInFrame: 48 });
    const trim = trimStartOf(loose, trackOf("V2", [clipAt("before", 0, 1), loose, clipAt("after", 5, 1)]), false, 24);
    expect(trimClipStart(trim, 0, 0)).toEqual({ startFrame: 24, durationFrames: 72, sourceInFrame: 24 });
    expect(trimClipEnd(trim, 200)).toEqual({ startFrame: 48, durationFrames: 72, sourceInFrame: 48, sourceOutFrame: 120 });
    const image = trimStartOf({ ...loose, kind: "image" }, trackOf("V2", [{ ...loose, kind: "image" }]), false, 24);
    expect(trimClipStart(image, -20, 0)).toEqual({ startFrame: 0, durationFrames: 96 });
  });

  it("with ripple follows the pointer's movement unsnapped and keeps the clip's start", () => {
    const loose = clipAt("loose", 2, 2, { kind: "image" });
    const trim = trimStartOf(loose, trackOf("V1", [clipAt("before", 0, 2), loose, clipAt("after", 4, 1)]), true, 24);
    expect(trimClipStart(trim, 48, -30)).toEqual({ startFrame: 48, durationFrames: 78 });
    expect(trimClipEnd(trim, 200)).toEqual({ startFrame: 48, durationFrames: 152 });
  });

  it("sets the out point from the length and speed", () => {
    const trim = trimStartOf(film, track, false, 24);
    expect(trimClipEnd(trim, 100)).toEqual({ startFrame: 48, durationFrames: 52, sourceInFrame: 24, sourceOutFrame: 128 });
    expect(trimClipEnd(trim, 10).durationFrames).toBe(2);
  });
});

describe("the small gesture rules", () => {
  it.each([
    [3, 3, false],
    [4, 3, true],
    [0, 5, true],
  ])("a drag of %d, %d px draws a marquee: %s", (dx, dy, marquee) => {
    expect(isMarqueeDrag(dx, dy)).toBe(marquee);
  });

  it.each([
    [110, -14],
    [150, 0],
    [283, 14],
  ])("a pointer at %d px in a 100..300 area scrolls by %d", (y, step) => {
    expect(autoscrollStep(y, 100, 300)).toBe(step);
  });

  it.each([
    [0, 1],
    [27, 0.5],
    [54, 0],
    [-10, 1],
    [80, 0],
    [13, 0.76],
  ])("a volume press at %d px of 54 sets %d", (y, volume) => {
    expect(volumeAtHeight(y, 54)).toBe(volume);
  });
});

describe("playhead commands", () => {
  const timeline = timelineOf([
    trackOf("V2", [clipAt("locked", 0, 4)], { locked: true }),
    trackOf("V1", [clipAt("a", 0, 2), clipAt("b", 2, 2, { sourceInFrame: 12, speed: 2 })]),
    trackOf("A1", [clipAt("song", 0, 4, { kind: "audio" })]),
  ]);

  it("acts on the selected clips under the playhead, else on unlocked picture tracks", () => {
    expect(playheadTargets(timeline, ["song", "a"], 72)).toEqual(["song"]);
    expect(playheadTargets(timeline, ["a"], 72)).toEqual(["b"]);
    expect(playheadTargets(timeline, [], 48)).toEqual([]);
  });

  it("cuts before and after the playhead, moving the media points by the speed", () => {
    const b = timeline.tracks[1]!.clips[1]!;
    expect(deleteBeforePatch(b, 60, 24)).toEqual({ startFrame: 60, durationFrames: 36, sourceInFrame: 36 });
    expect(deleteAfterPatch(b, 60, 24)).toEqual({ durationFrames: 12, sourceOutFrame: 36 });
    expect(deleteBeforePatch({ ...b, kind: "image" }, 60, 24)).toEqual({ startFrame: 60, durationFrames: 36 });
  });
});
