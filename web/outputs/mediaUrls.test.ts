import { beforeEach, describe, expect, it } from "vitest";

import type { MediaKind } from "../bridge";
import { installHostMock, MOCK_ASSET_ORIGIN } from "../test/hostMock";
import { firstUntriedUrl, outputMediaUrls, previewMediaPath, type OutputMediaUrls, type PreviewFrameSlot } from "./mediaUrls";
import type { OutputAsset } from "./outputsStore";

const SITE = "https://site.test";
const stored = (key: string) => `${SITE}/s/zuvi/${key}`;
const LOCAL = `${MOCK_ASSET_ORIGIN}/%2Fw%2Fclip.mp4`;

beforeEach(() => {
  installHostMock({ config: { apiBase: `${SITE}/api` } });
});

// A video with every medium: its own URL is a local preview, the first frame
// has only a key, the thumbnail a URL the page cannot load plus a key, the
// last frame a remote URL and a key.
const clip: OutputAsset = {
  id: "v",
  kind: "video",
  name: "clip.mp4",
  url: LOCAL,
  key: "v/clip.mp4",
  firstFrameKey: "v/first.png",
  thumbnailUrl: "file:///tmp/thumb.jpg",
  thumbnailKey: "v/thumb.jpg",
  lastFrameUrl: "https://cdn.test/last.png",
  lastFrameKey: "v/last.png",
  path: "/w/clip.mp4",
  firstFramePath: "/w/first.png",
  lastFramePath: "/w/last.png",
};

const picture: OutputAsset = { id: "i", kind: "image", name: "cat.png", url: "https://cdn.test/cat.png", key: "/i/cat.png", thumbnailKey: "i/cat_thumb.jpg", path: "/w/cat.png" };
const song: OutputAsset = { id: "a", kind: "audio", name: "song.wav", key: "a/song.wav" };

describe("outputMediaUrls", () => {
  it.each<[string, OutputAsset, MediaKind, PreviewFrameSlot | undefined, Partial<OutputMediaUrls>]>([
    [
      "a video shown as a video: the clip, then its poster",
      clip,
      "video",
      undefined,
      {
        previewVideoUrls: [LOCAL, stored("v/clip.mp4")],
        previewPosterUrls: [stored("v/thumb.jpg"), stored("v/first.png")],
        previewImageUrls: [stored("v/thumb.jpg"), stored("v/first.png")],
        activeMediaUrls: [LOCAL, stored("v/clip.mp4"), stored("v/thumb.jpg"), stored("v/first.png")],
        previewAudioUrls: [],
      },
    ],
    [
      "a video shown as an image: the first frame first",
      clip,
      "image",
      "firstFrame",
      {
        previewImageUrls: [stored("v/first.png"), stored("v/thumb.jpg"), "https://cdn.test/last.png", stored("v/last.png"), LOCAL, stored("v/clip.mp4")],
        previewVideoUrls: [],
        previewPosterUrls: [],
      },
    ],
    [
      "a video shown as its last frame",
      clip,
      "image",
      "lastFrame",
      {
        previewImageUrls: ["https://cdn.test/last.png", stored("v/last.png"), stored("v/thumb.jpg"), stored("v/first.png"), LOCAL, stored("v/clip.mp4")],
      },
    ],
    [
      "an image: its own URL, its stored copy, then its thumbnail",
      picture,
      "image",
      "lastFrame",
      {
        previewImageUrls: ["https://cdn.test/cat.png", stored("i/cat.png"), stored("i/cat_thumb.jpg")],
        activeMediaUrls: ["https://cdn.test/cat.png", stored("i/cat.png"), stored("i/cat_thumb.jpg")],
      },
    ],
    [
      "audio: only its own medium",
      song,
      "audio",
      undefined,
      { previewAudioUrls: [stored("a/song.wav")], activeMediaUrls: [stored("a/song.wav")], previewImageUrls: [stored("a/song.wav")] },
    ],
  ])("%s", (_name, record, kind, slot, expected) => {
    const urls = outputMediaUrls(record, kind, slot);
    expect(urls).toMatchObject(expected);
    // Each single member is the head of its list.
    for (const name of ["activeMedia", "previewAudio", "previewImage", "previewPoster", "previewVideo"] as const) {
      expect(urls[`${name}Url`]).toBe(urls[`${name}Urls`][0]);
    }
  });

  it("answers empty lists for an output with nothing to show", () => {
    const urls = outputMediaUrls({ id: "t", kind: "image", name: "t.png", url: "  " }, "image");
    expect(urls.activeMediaUrls).toEqual([]);
    expect(urls.activeMediaUrl).toBeUndefined();
  });
});

describe("previewMediaPath", () => {
  const bareVideo: OutputAsset = { id: "b", kind: "video", name: "b.mp4", path: "/w/b.mp4", thumbnailPath: "/w/b_thumb.jpg" };
  it.each<[string, OutputAsset | null, MediaKind, PreviewFrameSlot | undefined, string | undefined]>([
    ["a video's first frame", clip, "image", undefined, "/w/first.png"],
    ["a video's last frame", clip, "image", "lastFrame", "/w/last.png"],
    ["a video without a last frame: its thumbnail", bareVideo, "image", "lastFrame", "/w/b_thumb.jpg"],
    ["a video shown as a video", clip, "video", "lastFrame", "/w/clip.mp4"],
    ["an image", picture, "image", "lastFrame", "/w/cat.png"],
    ["a text preview", picture, "text", undefined, undefined],
    ["no record", null, "image", undefined, undefined],
  ])("%s", (_name, record, kind, slot, path) => {
    expect(previewMediaPath(record, kind, slot)).toBe(path);
  });
});

describe("firstUntriedUrl", () => {
  it("skips the URLs that failed and answers none when all did", () => {
    const urls = ["a", "b", "c"];
    expect(firstUntriedUrl(urls, new Set())).toBe("a");
    expect(firstUntriedUrl(urls, new Set(["a", "c"]))).toBe("b");
    expect(firstUntriedUrl(urls, new Set(urls))).toBeUndefined();
  });
});
