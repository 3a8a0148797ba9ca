import { describe, expect, it } from "vitest";

import { i18n, translate } from "../../i18n";
import { type NodeRun, runElapsedMs } from "../../model";
import { downloadPercent, remoteStage, runFailureNotice, runPresentation, taskStatusLabels, type RunPresentation } from "./presentation";

const T0 = Date.parse("2026-03-01T10:00:00.000Z");
const iso = (seconds: number) => new Date(T0 + seconds * 1000).toISOString();

describe("runPresentation", () => {
  it.each<[string, NodeRun | null, RunPresentation]>([
    ["no run", null, { label: "Ready", stage: "idle", tone: "idle" }],
    [
      "a queued run first in a queue of 4",
      { status: "queued", queuePosition: 1, queueTotal: 4 },
      {
        label: "Queued 1/4 - next in queue",
        detail: "Position 1 of 4 · next in queue",
        queueDetail: "Position 1 of 4 · next in queue",
        stage: "queued",
        tone: "queued",
      },
    ],
    [
      "a queued run third in a queue of unknown length",
      { status: "queued", queuePosition: 3 },
      { label: "Queued 3/? - 2 tasks ahead", detail: "Position 3 of ? · 2 tasks ahead", queueDetail: "Position 3 of ? · 2 tasks ahead", stage: "queued", tone: "queued" },
    ],
    [
      "a queued run at position 0 counts as next, and its queued status word changes nothing",
      { status: "queued", queuePosition: 0, queueTotal: 2, remoteStatus: "in_queue" },
      {
        label: "Queued 1/2 - next in queue",
        detail: "Position 1 of 2 · next in queue",
        queueDetail: "Position 1 of 2 · next in queue",
        remoteStatus: "in_queue",
        stage: "queued",
        tone: "queued",
      },
    ],
    ["a queued run without a position", { status: "queued" }, { label: "Queued", stage: "queued", tone: "queued" }],
    [
      "a queued run the service already prepares on the GPU",
      { status: "queued", remoteStatus: "GPU_PREPARING" },
      { label: "Preparing on GPU...", remoteStatus: "GPU_PREPARING", stage: "queued", tone: "queued" },
    ],
    [
      "a status word the studio does not know",
      { status: "processing", remoteStatus: "RENDERING", progress: 30, generationStartedAt: iso(0) },
      { label: "RENDERING", detail: "30%", progressLabel: "30%", remoteStatus: "RENDERING", stage: "processing", tone: "processing" },
    ],
    [
      "a download of 512 of 2048 bytes",
      { status: "processing", remoteStatus: "LOCAL_DOWNLOADING", download: { receivedBytes: 512, totalBytes: 2048 } },
      {
        label: "Downloading result...",
        detail: "25%",
        progressLabel: "25%",
        remoteStatus: "LOCAL_DOWNLOADING",
        stage: "downloading",
        tone: "processing",
      },
    ],
    [
      "a download of unknown size",
      { status: "processing", remoteStatus: "LOCAL_DOWNLOADING", download: { receivedBytes: 3_250_586, totalBytes: null } },
      { label: "Downloading result...", remoteStatus: "LOCAL_DOWNLOADING", stage: "downloading", tone: "processing" },
    ],
    [
      "a generation half-way through its estimate, measured by the clock and not the stored progress",
      { status: "processing", remoteStatus: " gpu_processing ", progress: 3, generationStartedAt: iso(0), estimatedDurationMs: 20_000 },
      { label: "Generating on GPU...", detail: "50%", progressLabel: "50%", remoteStatus: " gpu_processing ", stage: "processing", tone: "processing" },
    ],
    [
      "a run whose generation has not started shows no progress",
      { status: "processing", remoteStatus: "WAIT", progress: 40 },
      { label: "Waiting", remoteStatus: "WAIT", stage: "waiting", tone: "processing" },
    ],
    [
      "a run with no status word",
      { status: "processing", remoteStatus: "  " },
      { label: "Processing...", remoteStatus: "  ", stage: "processing", tone: "processing" },
    ],
    [
      "a run without credits",
      { status: "failed", errorCode: "INSUFFICIENT_CREDITS", remoteTaskId: "r-1", progress: 12, generationStartedAt: iso(0) },
      {
        label: "Insufficient credits",
        detail: "Your balance is too low to run this node. Add credits and try again.",
        stage: "failed",
        tone: "failed",
      },
    ],
    [
      "a run refused for a full disk",
      { status: "failed", errorCode: "DISK_SPACE_LOW" },
      {
        label: "Low disk space",
        detail: "The workflow's disk has less than 1 GB free, so this node was not run. Free up space and try again.",
        stage: "failed",
        tone: "failed",
      },
    ],
    [
      "another failure keeps its code and the progress it reached",
      { status: "failed", errorCode: "GENERATION_TIMEOUT", generationStartedAt: iso(0), finishedAt: iso(30), estimatedDurationMs: 60_000 },
      { label: "Failed", detail: "GENERATION_TIMEOUT", progressLabel: "50%", stage: "failed", tone: "failed" },
    ],
    [
      "a completed run with two outputs",
      { status: "completed", outputAssetIds: ["a", "b"] },
      { label: "Completed", detail: "2 outputs", progressLabel: "100%", stage: "completed", tone: "completed" },
    ],
    [
      "a completed run with one output",
      { status: "completed", outputAssetIds: ["a"] },
      { label: "Completed", detail: "1 output", progressLabel: "100%", stage: "completed", tone: "completed" },
    ],
  ])("%s", (_name, run, shown) => {
    expect(runPresentation(run, undefined, T0 + 10_000)).toEqual(shown);
  });

  it("reads in the language of the labels it is given", async () => {
    await i18n.changeLanguage("zh-Hant");
    const labels = taskStatusLabels(translate);
    expect(runPresentation({ status: "queued", queuePosition: 3, queueTotal: 5 }, labels).label).toBe("排隊中 3/5 - 前方還有 2 個任務");
    expect(runPresentation({ status: "completed", outputAssetIds: ["a"] }, labels).detail).toBe("1 個輸出");
    expect(runFailureNotice({ status: "failed", errorCode: "INSUFFICIENT_CREDITS" }, labels)?.title).toBe("點數不足");
    // The default stays English whatever the interface language.
    expect(runPresentation({ status: "processing", remoteStatus: "SUBMITTED" }).label).toBe("Submitted to engine...");
  });

  it("has a notice only for a failed run with a code the user can act on", () => {
    expect(runFailureNotice({ status: "cancelled", errorCode: "INSUFFICIENT_CREDITS" })).toBeUndefined();
    expect(runFailureNotice({ status: "failed", errorCode: "GENERATION_FAILED" })).toBeUndefined();
    expect(runFailureNotice({ status: "failed", errorCode: "DISK_SPACE_LOW" })?.title).toBe("Low disk space");
  });

  it.each([
    ["GPU_PREPARING", "gpuPreparing"],
    ["media_preparing", "mediaPreparing"],
    ["RESULT_UPLOADING", "uploading"],
    ["RESULT_DOWNLOADING", "downloading"],
    ["WAITING_INPUT", "waitingInput"],
    [" in_progress ", "processing"],
    ["PENDING", "waiting"],
    ["SUCCESS", "completed"],
    ["ERROR", "failed"],
    ["IN_QUEUE", "queued"],
    ["SYNCING", undefined],
  ])("the status word %j is the stage %s", (word, stage) => {
    expect(remoteStage(word)).toBe(stage);
  });
});

describe("run figures", () => {
  it.each([
    [{ receivedBytes: 512, totalBytes: 2048 }, 25],
    [{ receivedBytes: 2047, totalBytes: 2048 }, 99],
    [{ receivedBytes: 4096, totalBytes: 2048 }, 100],
    [{ receivedBytes: -5, totalBytes: 2048 }, 0],
    [{ receivedBytes: 100, totalBytes: 0 }, null],
    [{ receivedBytes: 100, totalBytes: null }, null],
    [undefined, null],
  ])("the download %j is %s percent", (download, percent) => {
    expect(downloadPercent(download)).toBe(percent);
  });

  it.each<[string, NodeRun, number | null]>([
    ["a finished run, start to finish", { status: "completed", startedAt: iso(0), finishedAt: iso(42) }, 42_000],
    ["a processing run, start to now", { status: "processing", startedAt: iso(0) }, 90_000],
    ["a queued run, start to now", { status: "queued", startedAt: iso(30) }, 60_000],
    ["a failed run without a finish", { status: "failed", startedAt: iso(0) }, null],
    ["a run with a task id and no start", { status: "processing", taskId: "node-run-1" }, null],
    ["a run whose start does not parse", { status: "processing", startedAt: "soon" }, null],
    ["a finish before the start", { status: "completed", startedAt: iso(10), finishedAt: iso(5) }, 0],
  ])("the elapsed time of %s", (_name, run, elapsed) => {
    expect(runElapsedMs(run, T0 + 90_000)).toBe(elapsed);
  });
});
