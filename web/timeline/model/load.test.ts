import { describe, expect, it } from "vitest";

import { clipAt, timelineOf, trackOf } from "./fixtures";
import { loadStoredTimeline } from "./load";
import { normalizeTimeline } from "./normalize";

describe("loadStoredTimeline", () => {
  it.each([undefined, null, 7, "timeline", { tracks: "none" }])("starts a new timeline for %j", (stored) => {
    const timeline = loadStoredTimeline(stored, new Date("2026-03-01T00:00:00.000Z"));
    expect(timeline).toMatchObject({ durationFrames: 288, fps: 24, createdAt: "2026-03-01T00:00:00.000Z" });
    expect(timeline.tracks.map((track) => track.id)).toEqual(["V1", "A1"]);
  });

  it("strips the sample content that has no media", () => {
    const withoutMedia = { asset: undefined };
    const stored = timelineOf(
      [
        { ...trackOf("T1", [clipAt("clip-title-plate", 0, 2, { kind: "text", ...withoutMedia })]), kind: "text" },
        trackOf("V2", [clipAt("clip-city-still", 0, 2, withoutMedia), clipAt("clip-motion-pass", 2, 2)]),
        trackOf("V1", [clipAt("mine", 0, 2, withoutMedia)]),
        trackOf("A1", [clipAt("clip-ambient-pulse", 0, 2, { kind: "audio", asset: { kind: "audio", outputId: "o1" } })]),
      ],
      {
        name: "Cyberpunk opener",
        directorClips: [
          { id: "director-shot-title", name: "Shot", startSeconds: 0, durationSeconds: 1, sources: [] },
          {
            id: "director-shot-motion",
            name: "Shot",
            startSeconds: 0,
            durationSeconds: 1,
            sources: [{ id: "s", kind: "video", name: "s", startSeconds: 0, durationSeconds: 1, asset: { kind: "video", url: "https://x/v.mp4" } }],
          },
        ],
      },
    );
    const timeline = loadStoredTimeline(stored);
    expect(timeline.name).toBe("");
    expect(timeline.tracks.map((track) => [track.id, track.clips.map((clip) => clip.id)])).toEqual([
      ["V2", ["clip-motion-pass"]],
      ["V1", ["mine"]],
      ["A1", ["clip-ambient-pulse"]],
    ]);
    expect(timeline.directorClips.map((director) => director.id)).toEqual(["director-shot-motion"]);
  });

  it("reads damaged numbers and shapes without throwing", () => {
    const stored = {
      name: "Cut",
      fps: "fast",
      durationSeconds: Number.NaN,
      playheadSeconds: Number.POSITIVE_INFINITY,
      tracks: [null, { id: "V1", kind: "video", name: "Video 1", clips: [null, { ...clipAt("a", 0, 1), durationFrames: 0, durationSeconds: 0 }] }, { id: "A1", kind: "audio" }],
      directorClips: "none",
    };
    const timeline = loadStoredTimeline(stored);
    expect(timeline).toMatchObject({ name: "Cut", fps: 24, durationFrames: 1, playheadFrame: 0, aspectRatio: "16:9", directorClips: [] });
    expect(timeline.tracks.map((track) => [track.id, track.clips.map((clip) => clip.durationFrames)])).toEqual([
      ["V1", [1]],
      ["A1", []],
    ]);
  });

  it("answers a timeline that is in shape already as it is", () => {
    const timeline = normalizeTimeline(timelineOf([trackOf("V1", [clipAt("a", 0, 1)]), trackOf("A1", [])]));
    expect(loadStoredTimeline(timeline)).toBe(timeline);
  });
});
