import { beforeEach, describe, expect, it, vi } from "vitest";

import { installHostMock } from "../test/hostMock";
import {
  createInputOutputAsset,
  createLocalTextOutputAsset,
  createMockOutputAsset,
  inferOutputKind,
  outputAssetsFromRemoteTask,
  type OutputRunContext,
} from "./outputRecords";
import { normalizeStorageUrl, outputFileStem, outputIdSuffix, urlExtension, urlFileName } from "./outputText";
import { decodeRemoteOutput } from "./taskResult";
import { fixtureResult, taskResultOf, type FixtureTaskName } from "./testing/remoteTasks";

const SITE = "http://127.0.0.1:8123";

beforeEach(() => {
  installHostMock({ config: { apiBase: `${SITE}/api/` } });
});

function context(task: FixtureTaskName, kind = "image"): OutputRunContext {
  return { nodeId: "n1", nodeTitle: "Make It!", kind, remoteTask: fixtureResult(task) };
}

describe("text rules", () => {
  it.each([
    ["http://minio.internal:9000/zuvi/u/a.png?X-Amz=1", `${SITE}/s/zuvi/u/a.png`],
    ["  http://minio.internal:9000/zuvi/u/a.png#top ", `${SITE}/s/zuvi/u/a.png`],
    ["http://minio.internal:9001/zuvi/u/a.png?x=1", "http://minio.internal:9001/zuvi/u/a.png?x=1"],
    ["http://minio.internal:9000/other/a.png", "http://minio.internal:9000/other/a.png"],
    ["not a url", "not a url"],
    ["   ", undefined],
  ])("normalizeStorageUrl(%j) is %j", (url, expected) => {
    expect(normalizeStorageUrl(url)).toBe(expected);
  });

  it.each([
    ["a/b/Clip.MP4?sig=1", "mp4", "Clip.MP4"],
    ["a\\b\\song.flac#t=3", "flac", "song.flac"],
    ["a/b/clip", undefined, "clip"],
    ["a/b/archive.tar.toolong", undefined, "archive.tar.toolong"],
    ["a/b/", undefined, "b"],
  ])("%s has extension %s and file name %s", (text, extension, name) => {
    expect(urlExtension(text)).toBe(extension);
    expect(urlFileName(text)).toBe(name);
  });

  it("makes stems and id suffixes of plain characters", () => {
    expect(outputFileStem("  Über Cat: Take #2  ", "image", "t 1/2")).toBe("ber_cat_take_2_t_1_2");
    expect(outputFileStem("!!!", "video", "x")).toBe("video_x");
    expect(outputFileStem("a".repeat(50), "image", "s")).toBe(`${"a".repeat(36)}_s`);
    expect(outputIdSuffix("  vocals / lead ")).toBe("vocals_lead");
    expect(outputIdSuffix("///")).toBe("output");
  });
});

describe("inferOutputKind", () => {
  const task = { remoteTask: taskResultOf({}), kind: "video" };
  it.each([
    [{ kind: " Audio " }, "audio"],
    [{ contentType: "application/json; charset=utf-8" }, "text"],
    [{ contentType: "IMAGE/webp" }, "image"],
    [{ extension: ".MKV" }, "video"],
    [{ url: "http://x/a.vtt?x=1" }, "text"],
    [{ portId: "first-frame" }, "image"],
    [{ label: "Background Music" }, "audio"],
    [{ stemType: "subtitle_track" }, "text"],
    [{ portId: "movie poster" }, "video"],
    [{ portId: "videos" }, "image"],
  ])("%j is %s", (remote, kind) => {
    expect(inferOutputKind({ ...task, kind: "image" }, decodeRemoteOutput(remote))).toBe(kind);
  });

  it("reads the task's own key without a remote output, then falls back to the node's type", () => {
    expect(inferOutputKind({ remoteTask: taskResultOf({ outputKey: "u/a.MP3" }), kind: "image" })).toBe("audio");
    expect(inferOutputKind(task, decodeRemoteOutput({ portId: "result" }))).toBe("video");
    expect(inferOutputKind({ remoteTask: taskResultOf({}), kind: "document" }, decodeRemoteOutput({ portId: "result" }))).toBeNull();
  });
});

describe("outputAssetsFromRemoteTask", () => {
  it("makes one record per usable output with normalised URLs, frames and generation metadata", () => {
    const records = outputAssetsFromRemoteTask(context("mediaTrio"));
    expect(records.map((record) => [record.id, record.kind, record.name])).toEqual([
      ["api-output-n1-task-trio-1", "image", "cat.png"],
      ["api-output-n1-task-trio-video", "video", "clip.mp4"],
      ["api-output-n1-task-trio-3", "audio", "tone.wav"],
    ]);
    expect(records[1]).toMatchObject({
      key: "fixtures/clip.mp4",
      url: `${SITE}/s/zuvi/fixtures/clip.mp4`,
      meta: "Make It! / Clip / API completed",
      status: "new",
      tone: "video",
      modelName: "studio-mix-1",
      remoteTaskId: "task-trio",
      externalTaskId: "ext-trio",
      firstFrameKey: "fixtures/clip_first.jpg",
      firstFrameUrl: `${SITE}/s/zuvi/fixtures/clip_first.jpg`,
      lastFrameUrl: `${SITE}/s/zuvi/fixtures/clip_last.jpg`,
      metadata: {
        gpuGenerationMs: 4100,
        studioNodeElapsedMs: 5400,
        modelName: "studio-mix-1",
        outputLabel: "Clip",
        outputPortId: "video",
        requestPayload: { prompt: "a cat walks by", model: "studio-mix-1" },
        veo3Remixable: false,
      },
    });
    expect(records[0]?.url).toBe(`${SITE}/s/zuvi/fixtures/cat.png`);
  });

  it("names stems after their keys and ends their ids with the port", () => {
    const records = outputAssetsFromRemoteTask(context("stems", "video"));
    expect(records.map((record) => [record.id, record.kind, record.name])).toEqual([
      ["api-output-n1-task-stems-vocals", "audio", "song_vocals.mp3"],
      ["api-output-n1-task-stems-instrumental", "audio", "song_instrumental.mp3"],
      // An element with nothing to go on takes the node's output type.
      ["api-output-n1-task-stems-3", "video", "make_it_task-stems_2.mp4"],
    ]);
    expect(records[1]?.metadata).toMatchObject({ stemType: "instrumental", outputPortId: "instrumental" });
  });

  it("gives no record when the kind cannot be told and the node's type is no media kind", () => {
    expect(outputAssetsFromRemoteTask(context("unknownKind", "document"))).toEqual([]);
    expect(outputAssetsFromRemoteTask(context("unknownKind", "audio"))[0]).toMatchObject({ kind: "audio", name: "make_it_result_task-unknown_0.mp3" });
  });

  it("adds the content type's extension to a key without one", () => {
    expect(outputAssetsFromRemoteTask(context("keyWithoutExtension"))[0]).toMatchObject({ name: "clip.mp4", kind: "video", key: "a/b/clip" });
  });

  it("names an image without key or URL after the node title and the task", () => {
    expect(outputAssetsFromRemoteTask(context("bareImage"))[0]).toMatchObject({
      id: "api-output-n1-task-bare-1",
      name: "make_it_task-bare_0.png",
    });
  });

  it("finds a transcript and language of a text task in its result", () => {
    const [record] = outputAssetsFromRemoteTask(context("transcript", "text"));
    expect(record).toMatchObject({ id: "api-output-n1-task-text", kind: "text", name: "make_it_task-text_0.txt" });
    expect(record?.url).toBeUndefined();
    expect(record?.metadata).toMatchObject({ transcript: "Hello from the studio.", language: "en" });
  });

  it("names each record's remote output by the output's own key, else by the URL it is fetched from", () => {
    // The task's key is its first output's: a list element without a key of
    // its own takes it as `key`, but it names another output.
    const task = {
      taskId: "t8",
      outputKey: "u/first.png",
      outputs: [
        { kind: "image", outputKey: "u/first.png", url: "http://cdn/first.png" },
        { kind: "image", key: "u/second.png" },
        { kind: "image", url: "http://cdn/third.png" },
      ],
    };
    const records = outputAssetsFromRemoteTask({ nodeId: "n1", nodeTitle: "Img", kind: "image", remoteTask: taskResultOf(task) });
    expect(records.map((record) => [record.key, record.remoteSource])).toEqual([
      ["u/first.png", "u/first.png"],
      ["u/second.png", "u/second.png"],
      ["u/first.png", "http://cdn/third.png"],
    ]);
    const single = outputAssetsFromRemoteTask({ nodeId: "n1", nodeTitle: "Img", kind: "image", remoteTask: taskResultOf({ taskId: "t9", outputKey: " u/only.png ", outputUrl: "http://cdn/x.png" }) });
    expect(single.map((record) => record.remoteSource)).toEqual(["u/only.png"]);
  });

  it("takes a single image's URL from the task's result", () => {
    const task = { taskId: "t9", result: { result: { images: [{ urls: ["  ", "http://cdn/x/shot.webp"] }] } } };
    const [record] = outputAssetsFromRemoteTask({ nodeId: "n1", nodeTitle: "Img", kind: "image", remoteTask: taskResultOf(task) });
    expect(record).toMatchObject({ url: "http://cdn/x/shot.webp", name: "shot.webp" });
  });
});

describe("local records", () => {
  it("makes a local text record whose metadata carries the text under every name", () => {
    vi.spyOn(Date, "now").mockReturnValue(1_700_000_000_000);
    const record = createLocalTextOutputAsset({
      nodeId: "n2",
      nodeTitle: "Notes",
      operation: "textInput",
      text: "hi",
      inputText: "hi",
      metadata: { prompt: "p" },
    });
    expect(record).toMatchObject({
      id: "local-text-output-n2-loyw3v28",
      name: "notes_loyw3v28.txt",
      meta: "Notes / local text",
      kind: "text",
      remoteStatus: "local-only",
      metadata: { prompt: "p", inputText: "hi", localOperation: "textInput", outputText: "hi", output_text: "hi", text: "hi", transcript: "hi" },
    });
  });

  it("makes a picked file's record from the metadata found for it", () => {
    const record = createInputOutputAsset("video", {
      file: { name: "walk.mp4", path: "/w/Flow/inputs/walk.mp4", sizeBytes: 42 },
      metadata: { externalTaskId: "ext-5", remoteStatus: "available", key: "u/walk.mp4" },
      nodeId: "n3",
      nodeTitle: "Video In",
      previewUrl: "http://asset.localhost:1/s/walk.mp4",
    });
    expect(record).toMatchObject({
      kind: "video",
      name: "walk.mp4",
      meta: "Video In / local video / recovered metadata",
      remoteStatus: "available",
      key: "u/walk.mp4",
      sizeBytes: 42,
    });
    expect(createInputOutputAsset("image", { file: { name: "a.png", path: "/a.png", sizeBytes: 1 }, nodeId: "n", nodeTitle: "In" })).toMatchObject({
      meta: "In / local image",
      remoteStatus: "local-only",
    });
  });

  it("makes placeholders only for media kinds", () => {
    vi.spyOn(Date, "now").mockReturnValue(36 ** 3);
    expect(createMockOutputAsset({ kind: "text", nodeId: "n4", nodeTitle: "" })).toMatchObject({
      id: "mock-output-n4-1000",
      name: "text_1000.txt",
      meta: " / mock text",
      metadata: { transcript: "Mock transcription text" },
    });
    expect(createMockOutputAsset({ kind: "video", nodeId: "n4", nodeTitle: "Scene 1" })).toMatchObject({ name: "scene_1_1000.mp4" });
    expect(createMockOutputAsset({ kind: "document", nodeId: "n4", nodeTitle: "x" })).toBeNull();
  });
});
