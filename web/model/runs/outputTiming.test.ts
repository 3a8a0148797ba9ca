import { describe, expect, it } from "vitest";

import type { OutputAsset } from "../outputAsset";
import { outputGpuGenerationMs, outputNodeElapsedMs, outputTimingRuns, type OutputRun } from "./outputTiming";
import type { NodeRun } from "./types";

const output = (id: string, members: Partial<OutputAsset> = {}): OutputAsset => ({ id, kind: "video", name: id, ...members });
const clientTiming = { startedAt: "2026-03-01T10:00:00.000Z", finishedAt: "2026-03-01T10:00:42.500Z" };

describe("the GPU time of an output", () => {
  const video = output("v", { key: "k1", metadata: {} });
  it.each<[string, OutputAsset, OutputAsset[], number | null]>([
    ["its own", output("v", { metadata: { gpuGenerationMs: 9000 } }), [], 9000],
    ["a sibling's of the same key", video, [output("f", { kind: "video", key: "k1", metadata: { gpuGenerationMs: 7000 } })], 7000],
    [
      "not from an output of another kind of the same task",
      output("v", { remoteTaskId: "t1" }),
      [output("i", { kind: "image", remoteTaskId: "t1", metadata: { gpuGenerationMs: 7000 } })],
      null,
    ],
    [
      "not from another key of the same task: the keys decide",
      output("v", { key: "k1", remoteTaskId: "t1" }),
      [output("w", { key: "k2", remoteTaskId: "t1", metadata: { gpuGenerationMs: 7000 } })],
      null,
    ],
    [
      "from the same task when one has no key",
      output("v", { remoteTaskId: "t1" }),
      [output("w", { key: "k2", remoteTaskId: "t1", metadata: { gpuGenerationMs: -1 } }), output("x", { remoteTaskId: "t1", metadata: { gpuGenerationMs: 5000 } })],
      5000,
    ],
    ["none for a fraction", output("v", { metadata: { gpuGenerationMs: 12.5 } }), [], null],
  ])("%s", (_name, asked, outputs, ms) => {
    expect(outputGpuGenerationMs(asked, outputs)).toBe(ms);
  });
});

describe("the total node time of an output", () => {
  const completed: OutputRun = {
    status: "completed",
    startedAt: "2026-03-01T10:00:00.000Z",
    finishedAt: "2026-03-01T10:01:00.000Z",
    outputAssetIds: ["v"],
  };
  it.each<[string, OutputAsset, OutputRun[], OutputAsset[], number | null]>([
    ["its client timing first", output("v", { metadata: { clientTiming, studioNodeElapsedMs: 1 } }), [completed], [], 42_500],
    ["the service's figure without client timing", output("v", { metadata: { clientTiming: { startedAt: "x" }, studioNodeElapsedMs: 31_000 } }), [], [], 31_000],
    ["a sibling's figure before any run", output("v", { key: "k" }), [completed], [output("f", { key: "k", metadata: { clientTiming } })], 42_500],
    ["the completed run that lists it", output("v"), [{ ...completed, status: "failed" }, completed], [], 60_000],
    ["the completed run of its remote task", output("w", { remoteTaskId: "t9" }), [{ ...completed, outputAssetIds: [], remoteTaskId: "t9" }], [], 60_000],
    ["nothing without any figure", output("w"), [completed], [], null],
  ])("%s", (_name, asked, runs, outputs, ms) => {
    expect(outputNodeElapsedMs(asked, runs, outputs)).toBe(ms);
  });

  it("searches the generation nodes' runs, then the logged runs of an executor", () => {
    const run = (id: string): NodeRun => ({ status: "completed", startedAt: "2026-03-01T10:00:00.000Z", outputAssetIds: [id] });
    const nodes = [
      { data: { category: "input", run: run("input") } },
      { data: { category: "image", run: run("image") } },
      { data: { category: "output", run: run("output") } },
      { data: { category: "video", run: null } },
    ];
    const logged = [
      { ...run("none"), executorKind: "none" },
      { ...run("unset") },
      { ...run("task"), executorKind: "zuviTask" },
    ];
    expect(outputTimingRuns(nodes, logged).map((entry) => entry.outputAssetIds?.[0])).toEqual(["image", "task"]);
  });
});
