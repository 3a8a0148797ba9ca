import { describe, expect, it } from "vitest";

import { estimateRemoteProgress, mapRemoteStatus } from "./status";

describe("mapRemoteStatus", () => {
  it.each([
    [["COMPLETED", "success", " Done ", "finished"], "completed"],
    [["FAILED", "fail", "Error", "CANCELLED"], "failed"],
    [["GPU_PREPARING", "result_uploading", "SUBMITTED", "IN_PROGRESS"], "processing"],
    [["QUEUED", "pending", "WAIT", "IN_QUEUE", "waiting_input"], "queued"],
    [["CANCELED", "", undefined, 3, null], "processing"],
  ] as const)("%j -> %s", (words, state) => {
    for (const word of words) expect(mapRemoteStatus(word), String(word)).toBe(state);
  });
});

describe("estimateRemoteProgress", () => {
  it.each<[unknown, unknown, number, number]>([
    ["WAITING_INPUT", 70, 9, 0],
    ["RUNNING", 62.5, 0, 62.5],
    ["RUNNING", -5, 0, 35],
    ["RUNNING", Number.NaN, 0, 35],
    ["RUNNING", "60", 0, 35],
    ["FAILED", undefined, 0, 100],
    ["Result_Downloading", undefined, 3, 88],
    ["GPU_PROCESSING", undefined, 2, 61],
    ["GPU_PROCESSING", undefined, 20, 86],
    ["GPU_PREPARING", undefined, 50, 25],
    ["SUBMITTED", undefined, 50, 35],
    ["GPU", undefined, 5, 55],
    ["IN_PROGRESS", undefined, 100, 95],
    ["WARMING_UP", undefined, 4, 32],
    [undefined, undefined, 100, 90],
    ["SUBMITTED", 12, 0, 12],
  ])("%s at %s after %i polls: %i", (word, serverProgress, n, expected) => {
    expect(estimateRemoteProgress(word, serverProgress, n)).toBe(expected);
  });
});
