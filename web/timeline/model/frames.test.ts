import { describe, expect, it } from "vitest";

import {
  clipDurationFrames,
  clipInFrame,
  clipStartFrame,
  clipsOverlap,
  formatSecondsTimecode,
  formatTimecode,
  framesToSeconds,
  normalizeFps,
  secondsToFrames,
} from "./frames";
import { clipAt, FPS, timelineOf, trackOf } from "./fixtures";
import { mergeClipPatch, normalizeTimeline } from "./normalize";

describe("frame arithmetic", () => {
  it.each([
    [Number.NaN, 24],
    [Number.POSITIVE_INFINITY, 24],
    ["30", 24],
    [29.6, 30],
    [0, 1],
    [-5, 1],
  ])("normalizeFps(%s) is %d", (fps, expected) => {
    expect(normalizeFps(fps)).toBe(expected);
  });

  it.each([
    [secondsToFrames(1.5, 24), 36],
    [secondsToFrames(-2, 24), 0],
    [secondsToFrames(Number.NaN, 24), 0],
    [framesToSeconds(1, 3), 0.333333],
    [framesToSeconds(10.4, 24), 0.416667],
    [framesToSeconds(-3, 24), 0],
  ])("converts %d to %d", (actual, expected) => {
    expect(actual).toBe(expected);
  });

  it.each([
    [90, 24, "00:00:03:18"],
    [0, 24, "00:00:00:00"],
    [(25 * 3600 + 61) * 30 + 29, 30, "25:01:01:29"],
  ])("formatTimecode(%d, %d) is %s", (frames, fps, expected) => {
    expect(formatTimecode(frames, fps)).toBe(expected);
  });

  it("formats seconds through their frames", () => {
    expect(formatSecondsTimecode(3.76, 24)).toBe("00:00:03:18");
  });

  it.each([
    ["frames win over seconds, rounded", { startFrame: 10.6, startSeconds: 99 }, 11],
    ["neither gives 0", { startFrame: undefined, startSeconds: undefined as unknown as number }, 0],
    ["seconds when frames are not finite", { startFrame: Number.NaN, startSeconds: 2 }, 48],
    ["never before 0", { startFrame: -4 }, 0],
  ])("clip start: %s", (_name, members, expected) => {
    expect(clipStartFrame({ ...clipAt("c", 0, 1), ...members }, FPS)).toBe(expected);
  });

  it.each([
    ["zero frames", { durationFrames: 0 }, 1],
    ["seconds without frames", { durationFrames: undefined, durationSeconds: 0.5 }, 12],
    ["nothing usable", { durationFrames: Number.NaN, durationSeconds: Number.NaN }, 1],
  ])("clip duration: %s", (_name, members, expected) => {
    expect(clipDurationFrames({ ...clipAt("c", 0, 1), ...members }, FPS)).toBe(expected);
  });

  it("takes in points from frames, else seconds, else none", () => {
    expect(clipInFrame({ sourceInFrame: 7.2, sourceInSeconds: 9 }, FPS)).toBe(7);
    expect(clipInFrame({ sourceInSeconds: 1 }, FPS)).toBe(24);
    expect(clipInFrame({}, FPS)).toBeUndefined();
  });

  it("does not count touching clips as overlapping", () => {
    expect(clipsOverlap(clipAt("a", 0, 2), clipAt("b", 2, 2), FPS)).toBe(false);
    expect(clipsOverlap(clipAt("a", 0, 2), clipAt("b", 1.96, 2), FPS)).toBe(true);
  });
});

describe("normalizeTimeline", () => {
  it.each([
    ["content mode shrinks to the content end", { durationMode: "content" as const }, 72],
    ["without it a 12 s timeline with 3 s of clips stays 12 s", {}, 288],
  ])("%s", (_name, extra, frames) => {
    const timeline = normalizeTimeline(timelineOf([trackOf("V1", [clipAt("a", 0, 1), clipAt("b", 1, 2)])], extra));
    expect(timeline.durationFrames).toBe(frames);
    expect(timeline.durationSeconds).toBe(frames / FPS);
  });

  it("grows to the content and clamps the playhead", () => {
    const timeline = normalizeTimeline(
      timelineOf([trackOf("V1", [clipAt("a", 10, 5)])], { playheadFrame: 999, durationFrames: Number.NaN, durationSeconds: 2 }),
    );
    expect(timeline).toMatchObject({ durationFrames: 360, durationSeconds: 15, playheadFrame: 360, playheadSeconds: 15 });
  });

  it("resolves damaged clips, sorts them and derives every seconds member from frames", () => {
    const damaged = { ...clipAt("late", 4, 1), durationFrames: 0, sourceOutSeconds: 0.5, sourceInFrame: Number.NaN };
    const early = { ...clipAt("early", 0, 1), startFrame: undefined, startSeconds: 1.02, durationSeconds: Number.POSITIVE_INFINITY, durationFrames: undefined };
    const timeline = normalizeTimeline(timelineOf([trackOf("V1", [damaged, early])], { fps: Number.NaN }));
    const [first, second] = timeline.tracks[0]!.clips;
    expect(timeline.fps).toBe(24);
    expect(first).toMatchObject({ id: "early", startFrame: 24, startSeconds: 1, durationFrames: 1, durationSeconds: 0.041667 });
    expect(second).toMatchObject({ id: "late", durationFrames: 1, sourceOutFrame: 12, sourceOutSeconds: 0.5 });
    expect(second).not.toHaveProperty("sourceInFrame");
    expect(second).not.toHaveProperty("sourceInSeconds");
  });

  it("answers the same objects when nothing changes", () => {
    const once = normalizeTimeline(timelineOf([trackOf("V1", [clipAt("a", 0, 1)]), trackOf("A1", [])]));
    const twice = normalizeTimeline(once);
    expect(twice).toBe(once);
    expect(normalizeTimeline({ ...once, tracks: [{ ...once.tracks[0]! }, once.tracks[1]!] }).tracks[1]).toBe(once.tracks[1]);
  });
});

describe("mergeClipPatch", () => {
  it("lets a seconds member given without its frames win over the old frames", () => {
    const merged = mergeClipPatch(clipAt("a", 1, 2), { startSeconds: 3, durationFrames: 12, durationSeconds: 9 });
    expect(merged).not.toHaveProperty("startFrame");
    expect(merged).toMatchObject({ startSeconds: 3, durationFrames: 12 });
    expect(normalizeTimeline(timelineOf([trackOf("V1", [merged])])).tracks[0]!.clips[0]).toMatchObject({
      startFrame: 72,
      durationSeconds: 0.5,
    });
  });
});
