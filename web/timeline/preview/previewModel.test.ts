import { describe, expect, it } from "vitest";

import { clipAt, timelineOf, trackOf } from "../model/fixtures";
import {
  ASPECT_PRESETS,
  aspectPreset,
  chooseProgram,
  clipRemoteUrl,
  frameOrientation,
  frameSize,
  mediaTime,
  playbackStart,
  playbackStep,
  playheadUpdate,
  seekTarget,
} from "./previewModel";

const audioClip = (id: string, start: number, length: number) => clipAt(id, start, length, { kind: "audio", asset: { kind: "audio", path: `/m/${id}.wav` } });

describe("program clip", () => {
  it("takes the top track's picture and plays every other unmuted audio track", () => {
    const timeline = timelineOf(
      [
        trackOf("V2", [clipAt("top", 0, 4)]),
        trackOf("V1", [clipAt("below", 0, 4)]),
        trackOf("A1", [audioClip("music", 0, 4)]),
        trackOf("A2", [audioClip("voice", 0, 4)]),
      ],
      { playheadSeconds: 1 },
    );
    const choice = chooseProgram(timeline, null);
    expect(choice.program?.id).toBe("top");
    expect(choice.extraAudio.map((clip) => clip.id)).toEqual(["music", "voice"]);
  });

  it("skips hidden video tracks and muted audio tracks", () => {
    const timeline = timelineOf(
      [
        trackOf("V2", [clipAt("hidden", 0, 4)], { hidden: true }),
        trackOf("V1", [clipAt("shown", 0, 4)]),
        trackOf("A1", [audioClip("muted", 0, 4)], { muted: true }),
      ],
      { playheadSeconds: 1 },
    );
    expect(chooseProgram(timeline, null)).toEqual({ program: expect.objectContaining({ id: "shown" }), extraAudio: [] });
    const onlyMuted = timelineOf([trackOf("A1", [audioClip("muted", 0, 4)], { muted: true })], { playheadSeconds: 1 });
    expect(chooseProgram(onlyMuted, null)).toEqual({ program: undefined, extraAudio: [] });
  });

  it("falls back to audio, then to the selected clip; a clip ends before its end frame", () => {
    const timeline = timelineOf([trackOf("V1", [clipAt("v", 0, 1)]), trackOf("A1", [audioClip("a", 0, 4)])], { playheadSeconds: 1 });
    expect(chooseProgram(timeline, null)).toEqual({ program: expect.objectContaining({ id: "a" }), extraAudio: [] });
    const later = { ...timeline, playheadSeconds: 5 };
    expect(chooseProgram(later, "v").program?.id).toBe("v");
    expect(chooseProgram(later, null).program).toBeUndefined();
  });
});

describe("media time", () => {
  it.each([
    ["speed 2 from 1 s at 2 s", clipAt("c", 1, 4, { speed: 2 }), 2, 2],
    ["before the clip", clipAt("c", 1, 4), 0.5, 0],
    ["from the in point", clipAt("c", 1, 4, { sourceInFrame: 24 }), 2, 2],
    ["held at the out point", clipAt("c", 0, 4, { sourceInFrame: 24, sourceOutFrame: 48 }), 3, 2],
    ["snapped to a frame", clipAt("c", 0, 4), 0.51, 0.5],
    ["speed floored at 0.01", clipAt("c", 0, 400, { speed: 0 }), 100, 1],
  ])("%s", (_name, clip, playhead, expected) => {
    expect(mediaTime(clip, playhead, 24)).toBeCloseTo(expected, 6);
  });
});

describe("element sync", () => {
  it.each([
    [1.05, 10, 1, false, 1],
    [1.05, 10, 1, true, undefined],
    [1.1, 10, 1, true, 1],
    [1.005, 10, 1, false, undefined],
    [0, 2, 5, false, 2],
    [0, Number.NaN, 5, false, 5],
    [0.5, 10, -1, false, 0],
  ])("element at %s of %s, target %s, playing %s → %s", (current, duration, target, playing, expected) => {
    expect(seekTarget(current, duration, target, playing)).toBe(expected);
  });
});

describe("playback", () => {
  it("restarts from 0 at the end and otherwise starts at the snapped playhead", () => {
    expect(playbackStart(2, 2, 24)).toBe(0);
    expect(playbackStart(2 - 0.4 / 24, 2, 24)).toBe(0);
    expect(playbackStart(2 - 1 / 24, 2, 24)).toBeCloseTo(2 - 1 / 24, 6);
    expect(playbackStart(1.01, 2, 24)).toBeCloseTo(1, 6);
  });

  it("loops a 2 s timeline and without looping stops exactly at the end", () => {
    expect(playbackStep(1.5, 0.7, 2, true)).toEqual({ time: expect.closeTo(0.2, 6), restartAt: expect.closeTo(0.2, 6), stopped: false });
    expect(playbackStep(1.5, 0.7, 2, false)).toEqual({ time: 2, stopped: true });
    expect(playbackStep(0, 1, 2, false)).toEqual({ time: 1, stopped: false });
  });

  it("moves the playhead only by half a frame or more", () => {
    expect(playheadUpdate(1.01, 1, 2, 24, false)).toBeUndefined();
    expect(playheadUpdate(1.03, 1, 2, 24, false)).toBeCloseTo(1 + 1 / 24, 6);
    expect(playheadUpdate(2.3, 1, 2, 24, false)).toBe(2);
  });
});

describe("frame", () => {
  it("keeps the labels' order and falls back to 16:9", () => {
    expect(ASPECT_PRESETS.map((preset) => preset.label).slice(0, 3)).toEqual(["16:9", "9:16", "16:10"]);
    expect(aspectPreset("9:16")).toEqual({ label: "9:16", value: "9 / 16", width: 9, height: 16 });
    expect(aspectPreset("7:5").label).toBe("16:9");
    expect(["1:1", "9:16", "21:9"].map((label) => frameOrientation(aspectPreset(label)))).toEqual(["square", "portrait", "landscape"]);
  });

  it("fills the height of a wide area and the width of a tall one", () => {
    expect(frameSize({ width: 1000, height: 400 }, aspectPreset("16:9"))).toEqual({ width: 711, height: 400 });
    expect(frameSize({ width: 400, height: 1000 }, aspectPreset("16:9"))).toEqual({ width: 400, height: 225 });
  });

  it("finds a remote URL in the asset, else in its metadata", () => {
    expect(clipRemoteUrl(clipAt("c", 0, 1, { asset: { kind: "image", metadata: { firstFrameUrl: "https://x/f.png" } } }))).toBe("https://x/f.png");
    expect(clipRemoteUrl(clipAt("c", 0, 1))).toBeUndefined();
  });
});
