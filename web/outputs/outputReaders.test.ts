import { describe, expect, it } from "vitest";

import { outputDurationSeconds, outputRequestPayload, outputText } from "./outputReaders";
import type { OutputAsset } from "./outputsStore";

const output = (extra: Partial<OutputAsset>): OutputAsset => ({ id: "o", kind: "video", name: "o.mp4", ...extra });

describe("outputDurationSeconds", () => {
  it.each([
    ["the metadata's own duration", { metadata: { duration: "12.5" } }, 12.5],
    ["the first positive one", { metadata: { duration: 0, durationSeconds: -3, audioDurationSeconds: 7 } }, 7],
    ["the result payload's", { metadata: { resultPayload: { duration: 9 } } }, 9],
    ["the request's output duration", { metadata: { requestPayload: { output_duration: "15" } } }, 15],
    ["the request inside the plan", { metadata: { request: { create: { body: { duration: 6 } } } } }, 6],
    ["a number before seconds in the meta text", { meta: "Video · 12.5 sec · 720p" }, 12.5],
    ["a unit glued to the digits", { meta: "take2s" }, 2],
    ["a word that only starts with s", { meta: "12 shots" }, undefined],
    ["a unit that only starts the same", { meta: "4 sequences" }, undefined],
    ["nothing known", {}, undefined],
    ["a text that is no number", { metadata: { duration: "long" } }, undefined],
  ])("reads %s", (_label, extra, expected) => {
    expect(outputDurationSeconds(output(extra))).toBe(expected);
  });
});

describe("outputText and outputRequestPayload", () => {
  it("take the first non-blank text, then the result payload's, and the first plain request object", () => {
    expect(outputText(output({ metadata: { outputText: "  ", transcript: "said", resultPayload: { text: "later" } } }))).toBe("said");
    expect(outputText(output({ metadata: { resultPayload: { output_text: "from result" } } }))).toBe("from result");
    expect(outputText(output({ metadata: { text: 5 } }))).toBeUndefined();
    expect(outputRequestPayload(output({ metadata: { requestPayload: [1], request: { create: { body: { prompt: "p" } } } } }))).toEqual({
      prompt: "p",
    });
  });
});
