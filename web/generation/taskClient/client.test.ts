import { afterEach, describe, expect, it, vi } from "vitest";

import { ApiClientError, apiRequest } from "../../shell";
import { createTaskClient, type RunnableTaskPlan, type TaskProgress } from "./client";
import { TaskRunError } from "./errors";

// Every request of the client and of the worker gate goes through this one
// function; the rest of the HTTP client stays real.
vi.mock("../../shell/api/apiClient", async (importOriginal) => ({
  ...(await importOriginal<Record<string, unknown>>()),
  apiRequest: vi.fn(),
}));

const request = vi.mocked(apiRequest);

afterEach(() => {
  request.mockReset();
});

/** A reply, or an error the request fails with. */
type Outcome = unknown;

/**
 * Scripts the service: each "METHOD path" answers its outcomes in order and
 * repeats the last one; a path without a script answers 404.
 */
function serve(script: Record<string, readonly Outcome[]>): string[] {
  const calls: string[] = [];
  const used = new Map<string, number>();
  request.mockImplementation((path: string, init?: RequestInit) => {
    const key = `${init?.method ?? "GET"} ${path}`;
    calls.push(init?.body === undefined ? key : `${key} ${String(init.body)}`);
    const outcomes = script[key];
    if (outcomes === undefined) return Promise.reject(new ApiClientError("Not found", 404, { error: "Not found" }));
    const index = used.get(key) ?? 0;
    used.set(key, index + 1);
    const outcome = outcomes[Math.min(index, outcomes.length - 1)];
    return outcome instanceof Error ? Promise.reject(outcome) : Promise.resolve(outcome);
  });
  return calls;
}

/** Time that passes only when the client waits. */
function virtualClock() {
  const clock = {
    now: 0,
    waits: [] as number[],
    sleep(ms: number) {
      clock.now += ms;
      clock.waits.push(ms);
      return Promise.resolve();
    },
  };
  return clock;
}

const WORKERS_PATH = "GET /ai/tasks/workers/status";
const READY = { availableByExecutorKind: { externalImage: 1, zuviTask: "2" }, onlineByExecutorKind: { zuviTask: 3 } };

const gpuPlan: RunnableTaskPlan = {
  executorKind: "zuviTask",
  create: { method: "POST", path: "/ai/tasks", body: { workflow: "t2i_general_base_nsfw_b", imageCount: 0, prompt: "a fox" } },
};
const galleryPlan: RunnableTaskPlan = {
  executorKind: "zuviTask",
  create: { method: "POST", path: "/ai/tasks", body: { workflow: "i2v_general_base_nsfw_a_input_1", imageCount: 1 } },
  submitFromGallery: {
    method: "POST",
    path: "{taskPath}/submit-from-gallery",
    body: { duration: "5", resolution: "720p", sourceKeys: ["gallery/a.png"] },
  },
};
const videoPlan: RunnableTaskPlan = {
  executorKind: "externalVideo",
  create: { method: "POST", path: "/v2/ai/videos/generations", body: { model: "doubao-seedance-2.0", prompt: "waves" } },
};

const created = (taskId: unknown, extra: object = {}) => ({ taskId, status: "QUEUED", queuePosition: 1, queueTotal: 1, ...extra });
const api = (status: number, message: string, body?: unknown) =>
  body === undefined ? new ApiClientError(message, status) : new ApiClientError(message, status, body);
const transientCycle = [0, 408, 429, 500, 502, 503, 504];
const transientFailures = (count: number) =>
  Array.from({ length: count }, (_, i) => api(transientCycle[i % transientCycle.length]!, `flaky ${i + 1}`));
const WAIT_BUDGET_MS = 450 + 719 * 2500;

interface Row {
  name: string;
  plan?: RunnableTaskPlan;
  /** Follow an existing task instead of running a plan. */
  sync?: { taskId: string; executorKind: string };
  script: Record<string, readonly Outcome[]>;
  /** What the call resolves with, or what it fails with. */
  resolves?: object;
  rejects?: object;
  /** The calls made, in order, each "METHOD path [body]". */
  calls?: readonly string[];
  /** How many calls there were, where listing them says less. */
  callCount?: number;
  /** Every report, as far as each lists (of its reply, the members listed). */
  reports?: readonly (Omit<Partial<TaskProgress>, "response"> & { response?: object })[];
  waits?: readonly number[];
  waitedMs?: number;
}

const GPU_STATUS = "GET /ai/tasks/task-1/status";
const V2_STATUS = "GET /v2/ai/tasks/ext-7/status";
const V1_STATUS = "GET /ai/tasks/ext-7/status";

const rows: Row[] = [
  {
    name: "an own GPU task with a gallery submission, the task id encoded in its paths",
    plan: galleryPlan,
    script: {
      [WORKERS_PATH]: [READY],
      "POST /ai/tasks": [created("job/7 #1", { inputKeys: ["upload-1"] })],
      "POST /ai/tasks/job%2F7%20%231/submit-from-gallery": [{ taskId: "job/7 #1", status: "SUBMITTED", queuePosition: 0, queueTotal: 2 }],
      "GET /ai/tasks/job%2F7%20%231/status": [{ status: "GPU_PROCESSING", progress: 40 }, { status: "COMPLETED", outputs: [{ key: "out.mp4" }] }],
    },
    resolves: { taskId: "job/7 #1", status: "COMPLETED", outputs: [{ key: "out.mp4" }] },
    calls: [
      WORKERS_PATH,
      `POST /ai/tasks ${JSON.stringify(galleryPlan.create.body)}`,
      `POST /ai/tasks/job%2F7%20%231/submit-from-gallery ${JSON.stringify(galleryPlan.submitFromGallery?.body)}`,
      "GET /ai/tasks/job%2F7%20%231/status",
      "GET /ai/tasks/job%2F7%20%231/status",
    ],
    reports: [
      { progress: 0, queuePosition: 1, queueTotal: 1, remoteStatus: "QUEUED", remoteTaskId: "job/7 #1", status: "queued" },
      { progress: 12, queuePosition: 0, queueTotal: 2, remoteStatus: "SUBMITTED", remoteTaskId: "job/7 #1", status: "processing" },
      { progress: 40, remoteStatus: "GPU_PROCESSING", remoteTaskId: "job/7 #1", status: "processing" },
      { progress: 100, remoteStatus: "COMPLETED", status: "completed" },
    ],
    waits: [450, 2500],
  },
  {
    name: "no free GPU worker while some are online refuses before any creation",
    plan: gpuPlan,
    script: { [WORKERS_PATH]: [{ availableByExecutorKind: { zuviTask: 0, externalImage: 4 }, onlineByExecutorKind: { zuviTask: "1" } }] },
    rejects: {
      name: "TaskRunError",
      code: "GENERATION_ENGINE_UNAVAILABLE",
      message: "GPU generation is online but not ready. Please try again later.",
      rawMessage: "GPU generation is online but not ready. Please try again later.",
    },
    calls: [WORKERS_PATH],
  },
  {
    name: "no GPU worker online refuses with the offline message",
    plan: gpuPlan,
    script: { [WORKERS_PATH]: [{ availableByExecutorKind: { externalImage: 4 }, onlineByExecutorKind: { zuviTask: 0 } }] },
    rejects: { code: "GENERATION_ENGINE_UNAVAILABLE", message: "GPU generation is currently unavailable. Please try again later." },
    calls: [WORKERS_PATH],
  },
  {
    name: "a failing worker status ends the run with its own error",
    plan: gpuPlan,
    script: { [WORKERS_PATH]: [api(503, "maintenance")] },
    rejects: { name: "ApiClientError", status: 503, message: "maintenance" },
    calls: [WORKERS_PATH],
  },
  {
    name: "a creation reply without taskId",
    plan: gpuPlan,
    script: { [WORKERS_PATH]: [READY], "POST /ai/tasks": [{ status: "QUEUED" }] },
    rejects: { name: "Error", message: "ZUVI task creation did not return taskId." },
    callCount: 2,
  },
  {
    name: "a provider creation reply with an empty taskId, never asking for workers",
    plan: videoPlan,
    script: { "POST /v2/ai/videos/generations": [created("")] },
    rejects: { name: "Error", message: "External AI task creation did not return taskId." },
    calls: [`POST /v2/ai/videos/generations ${JSON.stringify(videoPlan.create.body)}`],
  },
  {
    name: "inputKeys without a gallery submission in the plan fails before any poll",
    plan: gpuPlan,
    script: { [WORKERS_PATH]: [READY], "POST /ai/tasks": [created("task-1", { inputKeys: ["k1"] })] },
    rejects: { name: "Error", message: "ZUVI task requires image input upload, but no gallery source was resolved." },
    callCount: 2,
    waits: [],
  },
  {
    name: "a failed creation is not retried",
    plan: videoPlan,
    script: { "POST /v2/ai/videos/generations": [api(503, "maintenance")] },
    rejects: { status: 503 },
    callCount: 1,
  },
  {
    name: "a /v2 status path that answers 404 switches to /ai/tasks/ at once and for good",
    plan: videoPlan,
    script: {
      "POST /v2/ai/videos/generations": [created("ext-7")],
      [V2_STATUS]: [api(404, "Not found")],
      [V1_STATUS]: [{ status: "PROCESSING" }, { status: "PROCESSING" }, { status: "COMPLETED" }],
    },
    resolves: { taskId: "ext-7", status: "COMPLETED" },
    calls: [`POST /v2/ai/videos/generations ${JSON.stringify(videoPlan.create.body)}`, V2_STATUS, V1_STATUS, V1_STATUS, V1_STATUS],
    waits: [650, 2500, 2500],
  },
  {
    name: "a failure of the repeated request after the switch is not transient",
    sync: { taskId: "ext-7", executorKind: "externalImage" },
    script: { [V2_STATUS]: [api(404, "Not found")], [V1_STATUS]: [api(503, "maintenance")] },
    rejects: { status: 503, message: "maintenance" },
    calls: [V2_STATUS, V1_STATUS],
  },
  {
    name: "120 transient failures in a row are tolerated",
    sync: { taskId: "task-1", executorKind: "zuviTask" },
    script: { [GPU_STATUS]: [...transientFailures(120), { status: "COMPLETED" }] },
    resolves: { status: "COMPLETED" },
    callCount: 121,
  },
  {
    name: "the 121st transient failure ends the run with the client's error",
    sync: { taskId: "task-1", executorKind: "zuviTask" },
    script: { [GPU_STATUS]: [...transientFailures(121), { status: "COMPLETED" }] },
    rejects: { name: "ApiClientError", status: 408, message: "flaky 121" },
    callCount: 121,
  },
  {
    name: "a successful reply starts the count of transient failures again",
    sync: { taskId: "task-1", executorKind: "zuviTask" },
    script: { [GPU_STATUS]: [...transientFailures(100), { status: "RUNNING" }, ...transientFailures(100), { status: "DONE" }] },
    resolves: { status: "DONE" },
    callCount: 202,
  },
  {
    name: "three 503s before any reply report reconnecting",
    plan: videoPlan,
    script: {
      "POST /v2/ai/videos/generations": [created("ext-7", { status: "SUBMITTED" })],
      [V2_STATUS]: [api(503, "busy"), api(503, "busy"), api(503, "busy"), { status: "COMPLETED", progress: 100 }],
    },
    resolves: { status: "COMPLETED" },
    reports: [
      { progress: 8, remoteStatus: "SUBMITTED", status: "processing" },
      { progress: 20, remoteStatus: "RECONNECTING", remoteTaskId: "ext-7", status: "queued" },
      { progress: 22, remoteStatus: "RECONNECTING", remoteTaskId: "ext-7", status: "queued" },
      { progress: 24, remoteStatus: "RECONNECTING", remoteTaskId: "ext-7", status: "queued" },
      { progress: 100, remoteStatus: "COMPLETED", status: "completed" },
    ],
  },
  {
    name: "a transient failure after a reply reports that reply again",
    sync: { taskId: "task-1", executorKind: "zuviTask" },
    script: { [GPU_STATUS]: [{ status: "QUEUED", queuePosition: 3, queueTotal: 5 }, api(502, "gateway"), { status: "SUCCESS" }] },
    resolves: { status: "SUCCESS" },
    reports: [
      { progress: 0, queuePosition: 3, queueTotal: 5, remoteStatus: "QUEUED", status: "queued" },
      { progress: 0, queuePosition: 3, queueTotal: 5, remoteStatus: "QUEUED", status: "queued", response: { taskId: "task-1", status: "QUEUED", queuePosition: 3, queueTotal: 5 } },
      { progress: 100, status: "completed" },
    ],
  },
  {
    name: "a 401 after a failed token refresh ends the run at once",
    sync: { taskId: "task-1", executorKind: "zuviTask" },
    script: { [GPU_STATUS]: [api(401, "Session expired. Please sign in again.", { error: "Unauthorized" }), { status: "COMPLETED" }] },
    rejects: { name: "ApiClientError", status: 401, message: "Session expired. Please sign in again." },
    callCount: 1,
  },
  {
    name: "a reply without a status word, or not an object at all, counts as processing; \" Done \" completes",
    sync: { taskId: "task-1", executorKind: "zuviTask" },
    script: { [GPU_STATUS]: [{ progress: 10 }, "<html>gateway</html>", null, { status: " Done " }] },
    resolves: { taskId: "task-1", status: " Done " },
    reports: [
      { progress: 10, status: "processing", response: { taskId: "task-1", progress: 10 } },
      { progress: 23, status: "processing", response: { taskId: "task-1" } },
      { progress: 26, status: "processing" },
      { progress: 100, remoteStatus: " Done ", status: "completed" },
    ],
  },
  {
    name: "a failed reply naming CUDA out of memory reads as a resource limit",
    sync: { taskId: "task-1", executorKind: "zuviTask" },
    script: { [GPU_STATUS]: [{ status: "FAILED", errorCode: "GENERATION_FAILED", errorMessage: "CUDA out of memory. Tried to allocate 2 GiB" }] },
    rejects: {
      name: "TaskRunError",
      code: "GENERATION_RESOURCE_LIMIT",
      message: "Generation resources are temporarily unavailable. Try a lower resolution or run again later.",
      rawMessage: "CUDA out of memory. Tried to allocate 2 GiB",
      taskId: "task-1",
    },
  },
  {
    name: "a failed reply with a code outside the table keeps the service's message",
    sync: { taskId: "task-1", executorKind: "zuviTask" },
    script: { [GPU_STATUS]: [{ status: "error", errorCode: "SAFETY_FILTER", errorMessage: "Prompt was rejected by the safety filter." }] },
    rejects: { code: "GENERATION_FAILED", message: "Prompt was rejected by the safety filter.", rawMessage: "Prompt was rejected by the safety filter.", taskId: "task-1" },
  },
  {
    name: "a failed reply without a code gives the generic message, the service's text only as rawMessage",
    sync: { taskId: "task-1", executorKind: "zuviTask" },
    script: { [GPU_STATUS]: [{ status: "FAILED", errorMessage: "Prompt was rejected by the safety filter." }] },
    rejects: { code: "GENERATION_FAILED", message: "Generation failed. Please try again.", rawMessage: "Prompt was rejected by the safety filter." },
  },
  {
    name: "a failed provider task without a code is an external failure",
    sync: { taskId: "ext-7", executorKind: "externalAudio" },
    script: { [V2_STATUS]: [{ status: "CANCELLED" }] },
    rejects: { code: "EXTERNAL_GENERATION_FAILED", message: "External generation failed. Please try again.", taskId: "ext-7" },
  },
  {
    name: "a failed reply with a valid code and a message no pattern knows keeps both",
    sync: { taskId: "ext-7", executorKind: "externalVideo" },
    script: { [V2_STATUS]: [{ status: "FAIL", errorCode: " TASK_CREATION_FAILED ", errorMessage: "Prompt was rejected." }] },
    rejects: { code: "TASK_CREATION_FAILED", message: "Prompt was rejected." },
  },
  {
    name: "720 queued polls time out after the 30-minute budget",
    plan: gpuPlan,
    script: { [WORKERS_PATH]: [READY], "POST /ai/tasks": [created("task-1")], [GPU_STATUS]: [{ status: "QUEUED" }] },
    rejects: {
      name: "TaskRunError",
      code: "GENERATION_TIMEOUT",
      message: "Generation timed out. Please try again.",
      rawMessage: "ZUVI task timed out: task-1 (QUEUED)",
      taskId: "task-1",
    },
    callCount: 2 + 720,
    waitedMs: WAIT_BUDGET_MS,
  },
  {
    name: "a provider task that keeps running times out naming its last status; failed requests count as polls",
    sync: { taskId: "ext-7", executorKind: "externalText" },
    script: { [V2_STATUS]: [api(503, "busy"), api(503, "busy"), { status: "RUNNING" }] },
    rejects: { code: "GENERATION_TIMEOUT", rawMessage: "External AI task timed out: ext-7 (RUNNING)" },
    callCount: 720,
    waitedMs: 650 + 719 * 2500,
  },
  {
    name: "a provider task switched to /ai/tasks/ after a 404 still makes at most 720 status requests",
    sync: { taskId: "ext-7", executorKind: "externalVideo" },
    script: { [V2_STATUS]: [api(404, "Not found")], [V1_STATUS]: [{ status: "RUNNING" }] },
    rejects: { code: "GENERATION_TIMEOUT", rawMessage: "External AI task timed out: ext-7 (RUNNING)" },
    callCount: 720,
    // The repeat right after the switch waits for nothing.
    waitedMs: 650 + 718 * 2500,
  },
  {
    name: "server progress 0 is ignored and 150 reads as 100",
    sync: { taskId: "task-1", executorKind: "zuviTask" },
    script: { [GPU_STATUS]: [{ status: "RUNNING", progress: 0 }, { status: "RUNNING", progress: 150 }, { status: "COMPLETED" }] },
    resolves: { status: "COMPLETED" },
    reports: [{ progress: 35 }, { progress: 100 }, { progress: 100 }],
  },
];

describe("the task client", () => {
  it.each(rows)("$name", async (row) => {
    const calls = serve(row.script);
    const clock = virtualClock();
    const client = createTaskClient(clock);
    const reports: TaskProgress[] = [];
    const onProgress = (report: TaskProgress) => reports.push(report);
    const running = row.sync
      ? client.syncRemoteTask(row.sync.taskId, row.sync.executorKind, { onProgress })
      : client.runTaskPlan(row.plan ?? gpuPlan, { onProgress });
    if (row.resolves) await expect(running).resolves.toMatchObject(row.resolves);
    else await expect(running).rejects.toMatchObject(row.rejects ?? {});
    if (row.calls) expect(calls).toEqual(row.calls);
    if (row.callCount !== undefined) expect(calls).toHaveLength(row.callCount);
    if (row.reports) {
      expect(reports).toHaveLength(row.reports.length);
      row.reports.forEach((expected, i) => expect(reports[i], `report ${i}`).toMatchObject(expected));
    }
    if (row.waits) expect(clock.waits).toEqual(row.waits);
    if (row.waitedMs !== undefined) expect(clock.now).toBe(row.waitedMs);
  });

  it("polls on past a reply that is no object, and logs what came", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    serve({ [GPU_STATUS]: ["<html>gateway</html>", { status: "COMPLETED", outputs: [{ kind: "image", url: "http://x/a.png" }] }] });
    const result = await createTaskClient(virtualClock()).syncRemoteTask("task-1", "zuviTask");
    expect(result.outputs.map((output) => output.url)).toEqual(["http://x/a.png"]);
    expect(warn).toHaveBeenCalledWith("[TaskClient]", "The status reply of task task-1 is a string, not an object.");
    warn.mockRestore();
  });

  it("rejects with the error types callers convert", async () => {
    serve({ [WORKERS_PATH]: [{}] });
    const error = await createTaskClient(virtualClock()).runTaskPlan(gpuPlan).catch((reason: unknown) => reason);
    expect(error).toBeInstanceOf(TaskRunError);
    expect(error).not.toHaveProperty("taskId");
  });
});
