import { describe, expect, it } from "vitest";

import { completedResult, decodeTaskStatus, MalformedTaskReplyError } from "./statusReply";

const POLLED = "polled-1";

describe("decodeTaskStatus", () => {
  it.each([
    [null, "null"],
    ["<html>gateway</html>", "a string"],
    [[{ status: "COMPLETED" }], "a list"],
    [42, "a number"],
    [undefined, "empty"],
    [true, "a boolean"],
  ])("refuses %j with a message naming what came", (reply, what) => {
    const decode = () => decodeTaskStatus(reply, POLLED);
    expect(decode).toThrow(MalformedTaskReplyError);
    expect(decode).toThrow(`The status reply of task ${POLLED} is ${what}, not an object.`);
  });

  it.each([
    ["no id", { status: "QUEUED" }, POLLED],
    ["an empty id", { taskId: "", status: "QUEUED" }, POLLED],
    ["an id that is no text", { taskId: 17, status: "QUEUED" }, POLLED],
    ["its own id", { taskId: "own-9", status: "QUEUED" }, "own-9"],
  ])("takes the task id of a reply with %s", (_case, reply, taskId) => {
    const decoded = decodeTaskStatus(reply, POLLED);
    expect(decoded.taskId).toBe(taskId);
    expect(decoded.raw.taskId).toBe(taskId);
  });

  it.each([
    ["members of their own types", { status: "GPU", progress: 40, queuePosition: 2, queueTotal: 9, errorCode: "X", errorMessage: "m" },
      { status: "GPU", progress: 40, queuePosition: 2, queueTotal: 9, errorCode: "X", errorMessage: "m" }],
    ["members of other shapes read as absent", { status: { word: "DONE" }, progress: "50", queuePosition: Number.NaN, queueTotal: null, errorCode: 5, errorMessage: ["m"] },
      {}],
    ["a null status reads as none", { status: null, progress: 0 }, { progress: 0 }],
  ])("reads %s", (_case, reply, typed) => {
    const { raw, taskId, ...members } = decodeTaskStatus(reply, POLLED);
    expect(taskId).toBe(POLLED);
    expect(members).toEqual(typed);
    expect(raw).toEqual({ ...reply, taskId: POLLED });
  });

  it("keeps the reply whole and in its order, unknown members included, the id where the reply had it", () => {
    const reply = { zeta: { deep: [1, null] }, taskId: "t-1", status: "COMPLETED", extra: null, alpha: "🎬" };
    expect(JSON.stringify(decodeTaskStatus(reply, POLLED).raw)).toBe(JSON.stringify(reply));
    const withoutId = { zeta: 1, status: "COMPLETED" };
    expect(JSON.stringify(decodeTaskStatus(withoutId, POLLED).raw)).toBe('{"zeta":1,"status":"COMPLETED","taskId":"polled-1"}');
  });
});

/** The result of a completed reply as the client hands it on. */
const resultOf = (reply: Record<string, unknown>) => completedResult(decodeTaskStatus({ status: "COMPLETED", ...reply }, POLLED));

describe("the result of a completed reply", () => {
  it("reads the outputs of the reply, else of its result payload, keeping only objects and each one whole", () => {
    const own = { kind: " Video ", url: "  http://x/a.mp4 ", portId: "", label: 7, metadata: { seed: 1 }, score: 0.5 };
    const result = resultOf({ outputs: [own, "stray", null, { portId: "vocals" }], resultPayload: { outputs: [{ kind: "image" }] } });
    expect(result.outputs).toEqual([
      { kind: "video", url: "http://x/a.mp4", metadata: { seed: 1 }, raw: own },
      { portId: "vocals", raw: { portId: "vocals" } },
    ]);
    expect(resultOf({ outputs: "none", resultPayload: { outputs: [{ kind: "image" }] } }).outputs).toEqual([
      { kind: "image", raw: { kind: "image" } },
    ]);
    expect(resultOf({ outputs: {}, resultPayload: { outputs: {} } }).outputs).toEqual([]);
  });

  it.each([
    ["the first image URL of the list", { imageUrls: ["", "  http://x/1.png "], result: { imageUrls: "http://x/2.png" } }, "http://x/1.png"],
    ["a usable image of the result", { result: { images: [{}, { urls: [" ", "http://x/3.png"] }] } }, "http://x/3.png"],
    ["an image two results deep", { result: { result: { result: { imageUrls: "http://x/4.png" } } } }, "http://x/4.png"],
    ["no image", { imageUrls: 5, result: "http://x/5.png" }, undefined],
  ])("takes %s", (_case, reply, url) => {
    expect(resultOf(reply).resultImageUrl).toBe(url);
  });

  it.each([
    ["a URL of its own", { result: { audio_url: [" ", "http://x/a.mp3"] } }, "http://x/a.mp3"],
    ["a track of a music answer", { result: { music: ["", { urls: ["http://x/b.mp3"] }] } }, "http://x/b.mp3"],
    ["none", { result: { music: [{ title: "x" }] } }, undefined],
  ])("takes the audio URL of %s", (_case, reply, url) => {
    expect(resultOf(reply).resultAudioUrl).toBe(url);
  });

  it.each([
    ["the task's own members", { outputText: " Hi ", outputLanguage: "en", resultPayload: { output_text: "no" } }, { language: "en", transcript: "Hi" }],
    ["the payload in either spelling", { resultPayload: { output_language: [" ", "fr"], output_text: [{ value: "Salut" }] } }, { language: "fr", transcript: "Salut" }],
    ["the metadata's language and the result's text", { metadata: { language: "ja" }, result: { segments: [], transcript: "こんにちは" } }, { language: "ja", transcript: "こんにちは" }],
    ["nothing", { result: { segments: [] } }, {}],
  ])("finds the language and text in %s", (_case, reply, text) => {
    expect(resultOf(reply).text).toEqual(text);
  });

  it("reads the lyrics and the other members of a music answer nested in the result", () => {
    const audio = resultOf({
      metadata: { title: "Night" },
      result: { data: { music: [{ lyrics: "[00:01.00]One", duration: 30, tags: "synth" }] } },
    }).audio;
    expect(audio).toMatchObject({ title: "Night", lyrics: "[00:01.00]One", duration: 30, tags: "synth", lyricsTimelineStatus: "available" });
    expect(audio.lyricsTimeline).toEqual([{ startSeconds: 1, text: "One" }]);
  });

  it("leaves every missing optional member out rather than holding it as undefined", () => {
    const result = resultOf({});
    expect(Object.keys(result).sort()).toEqual(["audio", "outputs", "raw", "status", "taskId", "text", "timing"]);
    expect(result).toMatchObject({ taskId: POLLED, status: "COMPLETED", outputs: [], audio: {}, text: {}, timing: {} });
  });

  it("trims the task's texts, keeps its own output key as sent and reads its payloads only when they are objects", () => {
    const result = resultOf({
      outputKey: "  u/a.png ",
      outputUrl: "   ",
      thumbnailUrl: " http://x/t.jpg ",
      modelName: " m1 ",
      requestPayload: ["not", "an", "object"],
      resultPayload: { studioNodeElapsedMs: 120, metadata: { gpuGenerationMs: 80 } },
    });
    expect(result).toMatchObject({ outputKey: "  u/a.png ", thumbnailUrl: "http://x/t.jpg", modelName: "m1", timing: { studioNodeElapsedMs: 120, gpuGenerationMs: 80 } });
    expect(result.outputUrl).toBeUndefined();
    expect(result.requestPayload).toBeUndefined();
  });
});
