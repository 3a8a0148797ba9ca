import { describe, expect, it } from "vitest";

import { clientRunProgress, createRunClock, nextRunEstimateMs, type NodeRun, runDurationMs } from "../../model";
import { isRecoverableRunFailure, mergeRunUpdate, nodeRunSummary } from "./records";

const T0 = Date.parse("2026-03-01T10:00:00.000Z");
const at = (seconds: number) => T0 + seconds * 1000;
const iso = (seconds: number) => new Date(at(seconds)).toISOString();

type Step = [run: NodeRun, seconds: number, progress: number];

describe("the run clock", () => {
  it.each<[string, string, number | undefined, Step[]]>([
    [
      "a zuviTask run never stamped with a generation start shows 0 until its download",
      "zuviTask",
      undefined,
      [
        [{ status: "queued", taskId: "t" }, 1, 0],
        [{ status: "processing", remoteStatus: "PROCESSING", taskId: "t" }, 30, 0],
        [{ status: "processing", remoteStatus: "LOCAL_DOWNLOADING", taskId: "t" }, 60, 99],
        [{ status: "completed", taskId: "t" }, 61, 100],
      ],
    ],
    [
      "a provider run stops at 98 however long it lasts past its estimate",
      "externalVideo",
      10_000,
      [
        [{ status: "processing", taskId: "t" }, 0, 0],
        [{ status: "processing", remoteStatus: "RUNNING", taskId: "t" }, 5, 50],
        [{ status: "processing", remoteStatus: "RUNNING", taskId: "t" }, 20, 98],
      ],
    ],
    [
      "a queued status word holds a running provider run at 0",
      "externalImage",
      10_000,
      [
        [{ status: "processing", taskId: "t" }, 0, 0],
        [{ status: "processing", remoteStatus: " in_queue ", taskId: "t" }, 9, 0],
      ],
    ],
    [
      "a provider run starts generating at its first processing update, with no status word",
      "externalImage",
      10_000,
      [
        [{ status: "queued", taskId: "t" }, 0, 0],
        [{ status: "processing", taskId: "t" }, 2, 0],
        [{ status: "processing", taskId: "t" }, 7, 50],
      ],
    ],
    [
      "a failed run keeps the fraction it had reached when it failed",
      "externalVideo",
      10_000,
      [
        [{ status: "processing", remoteStatus: "RUNNING", taskId: "t" }, 0, 0],
        [{ status: "failed", errorCode: "GENERATION_FAILED", taskId: "t" }, 3, 30],
        [{ status: "failed", errorCode: "GENERATION_FAILED", taskId: "t" }, 9, 30],
      ],
    ],
  ])("%s", (_name, executorKind, estimate, steps) => {
    const clock = createRunClock(T0, { estimatedDurationMs: estimate });
    const shown = steps.map(([run, seconds]) => clock.stamp(run, at(seconds), executorKind).progress);
    expect(shown).toEqual(steps.map(([, , progress]) => progress));
  });

  it("sets each time point once and keeps the clock's start", () => {
    const clock = createRunClock(iso(0), { estimatedDurationMs: 60_000 });
    clock.stamp({ status: "processing", taskId: "t" }, at(2), "externalAudio");
    clock.stamp({ status: "processing", taskId: "t" }, at(4), "externalAudio");
    const done = clock.stamp({ status: "completed", taskId: "t" }, at(10), "externalAudio");
    const after = clock.stamp({ status: "completed", taskId: "t" }, at(50), "externalAudio");
    expect(after).toEqual({
      status: "completed",
      taskId: "t",
      startedAt: iso(0),
      generationStartedAt: iso(2),
      generationFinishedAt: iso(10),
      finishedAt: iso(10),
      estimatedDurationMs: 60_000,
      progress: 100,
    });
    expect(nextRunEstimateMs(done)).toBe(8_000);
  });

  it.each([0, -5, "abc", Number.NaN, undefined])("an estimate of %j counts as 300000 ms", (estimate) => {
    const stamped = createRunClock(T0, { estimatedDurationMs: estimate as number }).stamp({ status: "queued" }, T0, "zuviTask");
    expect(stamped.estimatedDurationMs).toBe(300_000);
    expect(nextRunEstimateMs({ status: "failed", estimatedDurationMs: estimate as number })).toBe(300_000);
  });

  it.each<[string, NodeRun, number]>([
    [
      "a completed 42 s run",
      { status: "completed", generationStartedAt: iso(0), generationFinishedAt: iso(42), estimatedDurationMs: 15_000 },
      42_000,
    ],
    [
      "a completed run without a generation end, by its finish",
      { status: "completed", generationStartedAt: iso(0), finishedAt: iso(30), estimatedDurationMs: 15_000 },
      30_000,
    ],
    [
      "a failed run keeps its estimate",
      { status: "failed", generationStartedAt: iso(0), finishedAt: iso(42), estimatedDurationMs: 15_000 },
      15_000,
    ],
    ["a completed run with unreadable times keeps its estimate", { status: "completed", generationStartedAt: "soon", finishedAt: iso(9), estimatedDurationMs: 15_000 }, 15_000],
  ])("the next estimate after %s", (_name, run, estimate) => {
    expect(nextRunEstimateMs(run)).toBe(estimate);
  });

  it("measures a failed run up to its finish, not to now", () => {
    const failed: NodeRun = {
      status: "failed",
      generationStartedAt: iso(0),
      finishedAt: iso(30),
      estimatedDurationMs: 60_000,
    };
    expect(clientRunProgress(failed, at(600))).toBe(50);
  });
});

describe("the duration of a run", () => {
  it.each<[string, NodeRun, number | null]>([
    ["a completed run with both ends", { status: "completed", startedAt: iso(0), finishedAt: iso(42) }, 42_000],
    ["a failed run", { status: "failed", startedAt: iso(0), finishedAt: iso(42) }, null],
    ["a completed run without a finish", { status: "completed", startedAt: iso(0) }, null],
    ["a completed run whose start does not parse", { status: "completed", startedAt: "at ten", finishedAt: iso(42) }, null],
    ["a completed run that ends before it starts", { status: "completed", startedAt: iso(42), finishedAt: iso(0) }, null],
  ])("%s", (_name, run, duration) => {
    expect(runDurationMs(run)).toBe(duration);
  });
});

describe("merging run updates", () => {
  const stored: NodeRun = {
    taskId: "node-run-1",
    status: "processing",
    progress: 40,
    remoteTaskId: "remote-1",
    outputAssetIds: ["out-a"],
    outputAssetPorts: { "out-a": "video" },
    previewSourcePortId: "video",
  };

  it.each<[string, NodeRun, NodeRun]>([
    [
      "keeps the stored outputs and ports when the update has none",
      { taskId: "node-run-1", status: "completed", outputAssetIds: [], outputAssetPorts: {} },
      { ...stored, status: "completed", outputAssetIds: ["out-a"], outputAssetPorts: { "out-a": "video" } },
    ],
    [
      "takes the update's outputs when it has some, and its empty error",
      { taskId: "node-run-1", status: "failed", error: "", outputAssetIds: ["out-b"] },
      { ...stored, status: "failed", error: "", outputAssetIds: ["out-b"] },
    ],
    [
      "replaces the run of another task",
      { taskId: "node-run-2", status: "queued" },
      { taskId: "node-run-2", status: "queued" },
    ],
  ])("%s", (_name, run, merged) => {
    expect(mergeRunUpdate(stored, { run })).toEqual(merged);
  });
});

describe("run facts", () => {
  it.each<[NodeRun, boolean]>([
    [{ status: "failed", errorCode: "GENERATION_TIMEOUT" }, true],
    [{ status: "failed", errorCode: "PROVIDER_TIMEOUT" }, true],
    [{ status: "failed", errorCode: "GENERATION_ENGINE_UNAVAILABLE" }, true],
    [{ status: "failed", errorCode: "GENERATION_FAILED" }, false],
    [{ status: "cancelled", errorCode: "GENERATION_TIMEOUT" }, false],
  ])("%j is recoverable: %s", (run, recoverable) => {
    expect(isRecoverableRunFailure(run)).toBe(recoverable);
  });

  it("summarises a node with its text facts only", () => {
    expect(nodeRunSummary({ id: "n1", data: { definitionId: "zuvi.image.input", title: 7, outputType: "image" } })).toEqual({
      definitionId: "zuvi.image.input",
      nodeId: "n1",
      outputKind: "image",
    });
  });
});
