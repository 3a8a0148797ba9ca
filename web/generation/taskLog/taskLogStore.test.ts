import { afterEach, describe, expect, it, vi } from "vitest";

import { type OutputAsset, outputNodeElapsedMs, outputTimingRuns } from "../../model";
import type { NodeRunSummary } from "../runs/records";
import { formatRunDuration, taskLogEntry, useTaskLogStore, type TaskLogEntry, type TaskLogUpdate } from "./taskLogStore";

const T0 = Date.parse("2026-03-01T10:00:00.000Z");
const iso = (seconds: number) => new Date(T0 + seconds * 1000).toISOString();
const summary: NodeRunSummary = { nodeId: "n1", nodeTitle: "First + Last Frame", definitionId: "zuvi.video.image_to_video", outputKind: "video" };
const log = () => useTaskLogStore.getState();

afterEach(() => {
  log().clearAll();
  vi.useRealTimers();
});

describe("the run log", () => {
  it("keeps the 120 newest runs, newest first", () => {
    for (let index = 0; index < 121; index += 1) log().recordStart(summary, { status: "queued", taskId: `run-${index}` });
    const ids = log().entries.map((entry) => entry.id);
    expect(ids).toHaveLength(120);
    expect(ids[0]).toBe("run-120");
    expect(ids.at(-1)).toBe("run-1");
  });

  it("lets an update that overtook the start create the entry, and the late start leave it", () => {
    log().recordUpdate(summary, { run: { status: "processing", remoteStatus: "SUBMITTED", taskId: "run-1", startedAt: iso(0) } });
    const created = log().entries;
    log().recordStart(summary, { status: "queued", progress: 0, taskId: "run-1", startedAt: iso(5) });
    expect(log().entries).toBe(created);
    expect(created).toEqual([
      expect.objectContaining({ id: "run-1", status: "processing", remoteStatus: "SUBMITTED", startedAt: iso(0), nodeId: "n1" }),
    ]);
  });

  it("ignores a start or an update without a task id", () => {
    log().recordStart(summary, { status: "queued" });
    log().recordUpdate(summary, { run: { status: "failed", error: "boom" } });
    expect(log().entries).toEqual([]);
  });

  it("writes the run's fields as they are, so a failed update without outputs clears the earlier ones", () => {
    log().recordStart(summary, { status: "queued", taskId: "run-1", startedAt: iso(0), queuePosition: 2, queueTotal: 4 });
    log().recordUpdate(summary, {
      run: { status: "processing", taskId: "run-1", remoteStatus: "LOCAL_DOWNLOADING", outputAssetIds: ["out-1"], generationStartedAt: iso(3) },
    });
    log().recordUpdate(summary, { run: { status: "failed", taskId: "run-1", error: "Download failed", finishedAt: iso(9) } });
    const [entry] = log().entries as [TaskLogEntry];
    expect(entry).not.toHaveProperty("outputAssetIds");
    expect(entry).not.toHaveProperty("queuePosition");
    expect(entry).not.toHaveProperty("remoteStatus");
    // The generation start is a time point, kept once set.
    expect(entry).toMatchObject({ status: "failed", error: "Download failed", generationStartedAt: iso(3), finishedAt: iso(9) });
  });

  it("has a duration only once the run has ended", () => {
    vi.useFakeTimers({ now: T0 + 30_000 });
    log().recordUpdate(summary, { run: { status: "processing", taskId: "run-1", startedAt: iso(0) } });
    expect(taskLogEntry("run-1")).not.toHaveProperty("durationMs");
    expect(taskLogEntry("run-1")).not.toHaveProperty("finishedAt");
    vi.setSystemTime(T0 + 42_000);
    log().recordUpdate(summary, { run: { status: "completed", taskId: "run-1", outputAssetIds: ["out-1"] } });
    expect(taskLogEntry("run-1")).toMatchObject({ durationMs: 42_000, finishedAt: iso(42), updatedAt: iso(42) });
  });

  it("keeps queued and processing runs when the finished ones are cleared", () => {
    const statuses = ["queued", "processing", "completed", "failed", "cancelled"] as const;
    statuses.forEach((status, index) => log().recordUpdate(summary, { run: { status, taskId: `run-${index}` } }));
    log().clearFinished();
    expect(log().entries.map((entry) => entry.status)).toEqual(["processing", "queued"]);
  });

  it.each<[string, TaskLogUpdate, Partial<TaskLogEntry>]>([
    [
      "a task service run names the workflow its plan sent, not the executor's",
      {
        request: { executor: { kind: "zuviTask", workflow: "i2v_general_base_nsfw_a_input_2" } },
        taskPlan: { executorKind: "zuviTask", create: { body: { workflow: "i2v_general_base_nsfw_a_input_1", imageCount: 1 } } },
        run: { status: "queued", taskId: "run-1" },
      },
      { executorKind: "zuviTask", workflow: "i2v_general_base_nsfw_a_input_1" },
    ],
    [
      "an outside model run names its model and service",
      {
        request: { executor: { kind: "externalImage", model: "gpt-image-2", service: "apimart" } },
        taskPlan: { executorKind: "externalImage", create: { body: { workflow: "not-a-task-service-run" } } },
        run: { status: "queued", taskId: "run-1" },
      },
      { executorKind: "externalImage", model: "gpt-image-2", service: "apimart" },
    ],
    [
      "a run without a plan takes the request's executor",
      { request: { executor: { kind: "zuviTask", workflow: "t2i_general_quality_b" } }, run: { status: "queued", taskId: "run-1" } },
      { executorKind: "zuviTask", workflow: "t2i_general_quality_b" },
    ],
  ])("%s", (_name, update, expected) => {
    log().recordUpdate(summary, update);
    const entry = taskLogEntry("run-1");
    expect(entry).toMatchObject(expected);
    for (const key of ["executorKind", "model", "service", "workflow"] as const) {
      if (!(key in expected)) expect(entry).not.toHaveProperty(key);
    }
  });

  it("keeps the executor it knows when a later update carries no request", () => {
    log().recordUpdate(summary, { request: { executor: { kind: "externalVideo", model: "veo3" } }, run: { status: "queued", taskId: "run-1" } });
    log().recordUpdate(summary, { run: { status: "failed", taskId: "run-1", error: "Network down" } });
    expect(taskLogEntry("run-1")).toMatchObject({ executorKind: "externalVideo", model: "veo3", status: "failed" });
  });
});

describe("the run log as the output card reads it", () => {
  it("gives an output without timing of its own the duration of the completed run that lists it, past a run of no executor", () => {
    const video: OutputAsset = { id: "out-1", kind: "video", name: "clip.mp4" };
    const finished = (taskId: string, executorKind: string, seconds: number) =>
      log().recordUpdate(summary, {
        request: { executor: { kind: executorKind } },
        run: { status: "completed", taskId, startedAt: iso(0), finishedAt: iso(seconds), outputAssetIds: ["out-1"] },
      });
    finished("run-task", "zuviTask", 75);
    finished("run-placeholder", "none", 1);
    expect(log().entries.map((entry) => entry.id)).toEqual(["run-placeholder", "run-task"]);
    expect(outputNodeElapsedMs(video, outputTimingRuns([], log().entries), [])).toBe(75_000);
  });
});

describe("run durations", () => {
  it.each<[string, Pick<TaskLogEntry, "durationMs" | "startedAt">, string]>([
    ["59.4 s", { durationMs: 59_400, startedAt: iso(0) }, "59s"],
    ["59.5 s, a half rounded up", { durationMs: 59_500, startedAt: iso(0) }, "1m 00s"],
    ["59.6 s", { durationMs: 59_600, startedAt: iso(0) }, "1m 00s"],
    ["125 s", { durationMs: 125_000, startedAt: iso(0) }, "2m 05s"],
    ["a running run, by its start", { startedAt: iso(-3_601) }, "60m 01s"],
    ["a start that does not parse", { startedAt: "yesterday" }, "0s"],
    ["a start in the future", { startedAt: iso(30) }, "0s"],
  ])("%s reads %j", (_name, entry, text) => {
    expect(formatRunDuration(entry, T0)).toBe(text);
  });
});
