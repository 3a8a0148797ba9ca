// Director clips and their sources.

import { describe, expect, it } from "vitest";

import { store, storedTimelinePerTest } from "../testing/timelineStore";

storedTimelinePerTest();

describe("director clips", () => {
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
});
