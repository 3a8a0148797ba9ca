import { describe, expect, it, vi } from "vitest";

import { installHostMock } from "../test/hostMock";
import { alignedLyricsOf, audioMetadataOf, lyricsOf } from "./audioMetadata";
import { activeLyricIndex, cleanLyricText, lyricTextLines, lyricTime, parseLrcLyrics, parseLyricLines } from "./lyrics";
import { isVeo3Remixable, parseOutputMetadata, readOutputMetadataForMedia, saveClientTimingToMetadata } from "./outputMetadata";

const DOC_PATH = "/w/Flow/outputs/.zuvi/metadata/outputs/doc.json";

describe("parseOutputMetadata", () => {
  it("reads a generated document: asset, remote, frames, task and timing", () => {
    const document = {
      kind: "zuvi-studio.output-metadata",
      createdBy: { taskId: "task-9" },
      asset: {
        id: "api-output-n1-task-9",
        kind: "video",
        modelName: "veo3.1-fast",
        metadata: { outputPortId: "video" },
        remote: { key: "u/clip.mp4", lastFrameKey: "u/clip_last.png", lastFrameUrl: "http://x/last.png" },
        localFrames: { lastFramePath: "/w/Flow/outputs/clip_lastFrame.png", firstFramePath: "  " },
      },
      task: {
        taskId: "other",
        externalTaskId: "ext-1",
        requestPayload: { model: "veo3.1-fast", veoMode: "generate", official_fallback: true },
        resultPayload: { studioNodeElapsedMs: 5400, metadata: { gpuGenerationMs: 4100 } },
      },
    };
    expect(parseOutputMetadata(JSON.stringify(document), DOC_PATH)).toEqual({
      externalTaskId: "ext-1",
      key: "u/clip.mp4",
      lastFrameKey: "u/clip_last.png",
      lastFrameUrl: "http://x/last.png",
      lastFramePath: "/w/Flow/outputs/clip_lastFrame.png",
      metadataPath: DOC_PATH,
      modelName: "veo3.1-fast",
      remoteTaskId: "task-9",
      remoteStatus: "available",
      metadata: {
        outputPortId: "video",
        gpuGenerationMs: 4100,
        studioNodeElapsedMs: 5400,
        modelName: "veo3.1-fast",
        requestPayload: { model: "veo3.1-fast", veoMode: "generate", official_fallback: true },
        veo3Remixable: true,
      },
    });
  });

  it("reads a flat (repaired) document through its top-level localPath", () => {
    const document = {
      localPath: "/w/Flow/outputs/a.png",
      modelName: "flux",
      kind: "image",
      remote: { key: "u/a.png", url: "http://x/a.png" },
      createdBy: { taskId: "t1" },
    };
    expect(parseOutputMetadata(JSON.stringify(document), DOC_PATH)).toEqual({
      key: "u/a.png",
      metadataPath: DOC_PATH,
      modelName: "flux",
      remoteTaskId: "t1",
      remoteStatus: "available",
      metadata: { modelName: "flux", veo3Remixable: false },
    });
  });

  it("reads a placeholder document from its task and task plan only", () => {
    const document = {
      kind: "zuvi-studio.mock-output",
      remote: { key: "ignored" },
      task: { taskId: "t2", outputKey: "u/out.png", model: "sdxl" },
      taskPlan: { create: { body: { prompt: "cat", model: "sdxl" } } },
    };
    expect(parseOutputMetadata(JSON.stringify(document), DOC_PATH)).toEqual({
      key: "u/out.png",
      metadataPath: DOC_PATH,
      modelName: "sdxl",
      remoteTaskId: "t2",
      remoteStatus: "available",
      metadata: { modelName: "sdxl", requestPayload: { prompt: "cat", model: "sdxl" }, veo3Remixable: false },
    });
  });

  it.each([
    ["not JSON", "{oops", null],
    ["an array", "[1,2]", null],
    ["a number", "3", null],
    ["members of the wrong type", JSON.stringify({ asset: { modelName: 7, remote: "x", localFrames: [] }, task: "t" }), { metadataPath: DOC_PATH }],
  ])("gives %s fewer fields or null, never a throw", (_name, text, expected) => {
    expect(parseOutputMetadata(text, DOC_PATH)).toEqual(expected);
  });

  it("takes audio fields from a task's nested music answer", () => {
    const document = {
      asset: { kind: "audio" },
      task: { resultPayload: { data: { data: [{ title: "Rain", lyrics: "[00:01.00]Drops" }] } } },
    };
    expect(parseOutputMetadata(JSON.stringify(document), DOC_PATH)?.metadata).toMatchObject({
      title: "Rain",
      lyrics: "[00:01.00]Drops",
      lyricsTimeline: [{ startSeconds: 1, text: "Drops" }],
      lyricsTimelineStatus: "available",
    });
  });
});

describe("readOutputMetadataForMedia", () => {
  it("logs a failed lookup and answers null", async () => {
    const host = installHostMock();
    host.fail("read_project_output_metadata_for_media", "Failed to read '/w/m': Not a directory (os error 20)");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await expect(readOutputMetadataForMedia("/w/Flow/outputs/a.png")).resolves.toBeNull();
    expect(warn.mock.calls[0]?.slice(0, 2)).toEqual(["[ProjectOutputMetadata] Failed to recover output metadata", "/w/Flow/outputs/a.png"]);
  });

  it("answers null when no document describes the file", async () => {
    installHostMock().reply("read_project_output_metadata_for_media", null);
    await expect(readOutputMetadataForMedia("/w/Flow/outputs/a.png")).resolves.toBeNull();
  });
});

describe("saveClientTimingToMetadata", () => {
  const clientTiming = { startedAt: "2026-01-01T00:00:00.000Z", finishedAt: "2026-01-01T00:00:05.000Z" };
  const found = (asset: unknown) => ({
    path: DOC_PATH,
    name: "doc.json",
    content: JSON.stringify({ kind: "zuvi-studio.output-metadata", nodeId: "n1", asset }),
  });

  it("adds the timing to the found document and keeps the rest", async () => {
    const host = installHostMock();
    host.reply("read_project_output_metadata_for_media", found({ id: "o1", metadata: { prompt: "cat" } }));
    await saveClientTimingToMetadata(
      { id: "o1", kind: "image", name: "a.png", path: "/w/Flow/outputs/a.png", metadata: { clientTiming } },
      "/w/Flow/Flow.zvw",
    );
    const call = host.lastCall("write_workflow_asset_metadata_file");
    expect(call.wire).toMatchObject({ workflowPath: "/w/Flow/Flow.zvw", name: "doc.json" });
    const content = String(call.wire?.content);
    expect(JSON.parse(content)).toEqual({
      kind: "zuvi-studio.output-metadata",
      nodeId: "n1",
      asset: { id: "o1", metadata: { prompt: "cat", clientTiming } },
    });
    expect(content).toContain('\n  "asset": {\n    "id"');
  });

  it.each([
    ["another output's document", found({ id: "other" })],
    ["a document without asset", { path: DOC_PATH, name: "doc.json", content: "{\"localPath\":\"x\"}" }],
    ["no document", null],
  ])("writes nothing for %s", async (_name, reply) => {
    const host = installHostMock();
    host.reply("read_project_output_metadata_for_media", reply);
    await saveClientTimingToMetadata(
      { id: "o1", kind: "image", name: "a.png", path: "/w/a.png", metadata: { clientTiming } },
      "/w/Flow/Flow.zvw",
    );
    expect(host.callsOf("write_workflow_asset_metadata_file")).toEqual([]);
  });
});

describe("isVeo3Remixable", () => {
  const generate = { veoMode: "generate", official_fallback: true };
  it.each([
    [generate, "veo3.1-quality", true],
    [generate, " Veo3 Fast ", true],
    [generate, "veo2", false],
    [generate, "veo3.1-fast", true],
    [generate, "veo3.1-lite", false],
    [{ ...generate, model: "veo3" }, undefined, true],
    [generate, "kling", false],
    [{ veo_mode: "generate", official_fallback: true }, "veo3-quality", true],
    [{ veoMode: " generate", official_fallback: true }, "veo3-quality", false],
    [{ veoMode: "generate", official_fallback: "true" }, "veo3-quality", false],
  ])("%j with %s gives %s", (payload, model, expected) => {
    expect(isVeo3Remixable(payload, model)).toBe(expected);
  });

  it("trims the mode for the record builders", () => {
    expect(isVeo3Remixable({ veoMode: " generate ", official_fallback: true }, "veo3-fast", { trimMode: true })).toBe(true);
  });
});

describe("lyrics", () => {
  const LRC = ["[Chorus]", "[00:12.50]First light", "[00:15]  Second   line ", "Verse 2", "[01:15.00]Last one", "[00:20][00:30]"].join("\r\n");

  it("reads the LRC example: three lines, ends filled from the next start, markers dropped", () => {
    expect(parseLrcLyrics(LRC)).toEqual([
      { startSeconds: 12.5, endSeconds: 15, text: "First light" },
      { startSeconds: 15, endSeconds: 75, text: "Second line" },
      { startSeconds: 75, text: "Last one" },
    ]);
  });

  it("gives one line per time tag of a row", () => {
    expect(parseLrcLyrics("[00:01][00:03]Echo").map((line) => line.startSeconds)).toEqual([1, 3]);
  });

  it.each([
    [90000, 90],
    [95, 95],
    ["1:02:03", 3723],
    ["01:05.5", 65.5],
    ["00:01.25", 1.25],
    ["2:03:007", 123.007],
    ["1500ms", 1.5],
    ["12.5s", 12.5],
    ["soon", undefined],
    [Number.NaN, undefined],
    [null, undefined],
  ])("Time(%j) is %s", (value, seconds) => {
    expect(lyricTime(value)).toBe(seconds);
  });

  it.each([
    ["[Chorus]", undefined],
    ["chorus 2", undefined],
    ["Verse1", undefined],
    ["[Pre-Chorus]", undefined],
    ["guitar_solo", undefined],
    ["(...)", undefined],
    ["  Rain   on\tme ", "Rain on me"],
    ["[Rain falls]", "[Rain falls]"],
    ["Music box", "Music box"],
  ])("cleanLyricText(%j) is %j", (text, expected) => {
    expect(cleanLyricText(text)).toBe(expected);
  });

  it("reads line objects and pairs, sorts them and fills missing ends", () => {
    const lines = parseLyricLines({
      segments: [
        { text: "Two", start: "00:04", duration: 2 },
        ["00:01", "One"],
        [2000, 3000, "Between"],
        { text: "[Intro]", start: 0 },
        { lyric: "No start" },
        "loose text",
      ],
    });
    expect(lines).toEqual([
      { startSeconds: 1, endSeconds: 2, text: "One" },
      { startSeconds: 2, endSeconds: 3, text: "Between" },
      { startSeconds: 4, endSeconds: 6, text: "Two" },
    ]);
  });

  it.each([
    [-1, -1],
    [12.5, 0],
    [14.99, 0],
    [15, 1],
    [80, 2],
    [Number.POSITIVE_INFINITY, -1],
  ])("activeLyricIndex at %s is %s", (t, index) => {
    expect(activeLyricIndex(parseLrcLyrics(LRC), t)).toBe(index);
  });

  it("answers the last started line inside a gap between explicit ends", () => {
    const lines = [
      { startSeconds: 1, endSeconds: 2, text: "a" },
      { startSeconds: 5, endSeconds: 6, text: "b" },
    ];
    expect(activeLyricIndex(lines, 3)).toBe(0);
    expect(activeLyricIndex([], 3)).toBe(-1);
  });

  it("splits a lyrics text into shown lines", () => {
    expect(lyricTextLines(LRC)).toEqual(["First light", "Second line", "Last one"]);
  });

  it("finds lyrics and aligned lines through the audio metadata", () => {
    const metadata = { asset: { metadata: { lyrics: "[00:02]Hello" } } };
    expect(lyricsOf(metadata)).toBe("[00:02]Hello");
    expect(alignedLyricsOf(metadata)).toEqual([{ startSeconds: 2, text: "Hello" }]);
    expect(alignedLyricsOf({ aligned_lyrics: [{ text: "Hi", start: 3 }] })).toEqual([{ startSeconds: 3, text: "Hi" }]);
  });

  it("reads a music item's fields and keeps a plain status for lyrics without times", () => {
    const audio = audioMetadataOf({
      result: { data: [{ audio_id: "a1", title: "Song", duration: "61.5", image_url: "http://x/c.jpg", lyrics: "la la" }] },
      resultPayload: { transitPlatform: "suno", modelName: "v4" },
    });
    expect(audio).toEqual({
      audioId: "a1",
      duration: 61.5,
      imageUrl: "http://x/c.jpg",
      lyrics: "la la",
      lyricsTimelineStatus: "plain",
      provider: "suno",
      providerModel: "v4",
      title: "Song",
    });
  });
});
