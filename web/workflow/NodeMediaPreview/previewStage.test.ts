import { describe, expect, it } from "vitest";

import { knownUrlOf, stageClassOf, stageFaceOf, stageHasMenu, stageRatioOf, usableUrls, type MediaUrls, type StageFacts } from "./previewStage";

const facts = (more: Partial<StageFacts>): StageFacts => ({
  kind: "image",
  running: false,
  failed: false,
  previewReady: true,
  hasFallbackText: false,
  active: true,
  ...more,
});

describe("the stage's face", () => {
  it.each<[string, Partial<StageFacts>, string]>([
    ["a running run wins over a failed flag and missing media", { running: true, failed: true, previewReady: false }, "running"],
    ["a failed run shows its failure", { failed: true }, "failed"],
    ["nothing produced yet asks for a run", { previewReady: false }, "waiting"],
    ["a text node with its own text shows it before a run", { kind: "text", previewReady: false, hasFallbackText: true }, "text"],
    ["an image with its own text still waits", { previewReady: false, hasFallbackText: true }, "waiting"],
    ["media off screen or zoomed out show the kind's icon", { kind: "video", active: false }, "thumbnail"],
    ["text shows itself even while inactive", { kind: "text", active: false }, "text"],
    ["an active video", { kind: "video" }, "video"],
    ["an active audio", { kind: "audio" }, "audio"],
  ])("%s", (_label, given, face) => {
    expect(stageFaceOf(facts(given))).toBe(face);
  });

  it.each([
    ["running", false, "graph-node-preview empty running", false, false],
    ["waiting", false, "graph-node-preview empty", false, false],
    ["thumbnail", false, "graph-node-preview thumbnail-only", true, true],
    ["audio", true, "graph-node-preview audio-result has-lyrics", true, true],
    ["audio", false, "graph-node-preview audio-result no-lyrics", true, true],
    ["text", false, "graph-node-preview text-result", false, true],
  ] as const)("%s (lyrics %s) is drawn as %j, with a menu %s without an output and %s with one", (face, lyrics, classes, menuWithout, menuWith) => {
    expect(stageClassOf(face, lyrics)).toBe(classes);
    expect([stageHasMenu(face, false), stageHasMenu(face, true)]).toEqual([menuWithout, menuWith]);
  });
});

describe("the media's URLs", () => {
  const urls = (more: Partial<MediaUrls>): MediaUrls =>
    ({ activeMediaUrls: [], previewAudioUrls: [], previewImageUrls: [], previewPosterUrls: [], previewVideoUrls: [], ...more }) as MediaUrls;

  it.each([
    ["a video's first video URL", "video", urls({ previewVideoUrls: ["v1", "v2"], previewImageUrls: ["i"] }), "v1"],
    ["an image's first image URL", "image", urls({ previewImageUrls: ["i1"] }), "i1"],
    ["an audio's blob", "audio", urls({ activeMediaUrls: ["blob:a", "https://x/a.mp3"] }), "blob:a"],
    ["no audio URL that would be fetched again", "audio", urls({ activeMediaUrls: ["https://x/a.mp3"] }), undefined],
    ["nothing without URLs", "video", undefined, undefined],
  ] as const)("are known before resolving: %s", (_label, kind, given, expected) => {
    expect(knownUrlOf(kind, given)).toBe(expected);
  });

  it("are tried once each, best first, without the failed or empty ones", () => {
    expect(usableUrls("https://a", ["", "https://b", "https://a", undefined, "https://c"], new Set(["https://b"]), false)).toEqual([
      "https://a",
      "https://c",
    ]);
    expect(usableUrls(undefined, [], new Set(), false)).toEqual([]);
  });

  it("are only local ones while a local file is still being resolved", () => {
    const candidates = ["https://remote/a.png", "blob:x", "asset://localhost/a.png", "http://asset.localhost/b.png"];
    expect(usableUrls(undefined, candidates, new Set(), true)).toEqual(candidates.slice(1));
    expect(usableUrls(undefined, candidates, new Set(), false)).toEqual(candidates);
  });
});

describe("the stage's ratio", () => {
  it.each([
    ["the node's own before the media shows", false, "4 / 3", "16 / 9", "1 / 1", "1 / 1"],
    ["the measured one once shown", true, "4 / 3", "16 / 9", "1 / 1", "4 / 3"],
    ["the remembered one before a measure", true, undefined, "16 / 9", "1 / 1", "16 / 9"],
    ["the node's own when nothing is known", true, undefined, undefined, "1 / 1", "1 / 1"],
    ["none at all", true, undefined, undefined, undefined, undefined],
  ])("is %s", (_label, ready, measured, remembered, own, expected) => {
    expect(stageRatioOf(ready, measured, remembered, own)).toBe(expected);
  });
});
