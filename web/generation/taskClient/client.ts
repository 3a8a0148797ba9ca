// Sends a task plan to the cloud service and follows the task until it
// ends. Each call owns its loop: nothing is shared between runs, and a loop
// ends only when the task completes or fails, a request fails for good, or
// the poll budget is spent.

import { isPlainObject } from "../../bridge";
import { ApiClientError, apiRequest, availableExecutorKinds, delay, fetchWorkerStatus, workerCount } from "../../shell";
import {
  EXTERNAL_GENERATION_FAILED_MESSAGE,
  GENERATION_FAILED_MESSAGE,
  GENERATION_TIMEOUT_MESSAGE,
  TaskRunError,
  toTaskRunError,
  validTaskErrorCode,
  type TaskErrorCode,
} from "./errors";
import type { PlanCall, TaskPlan } from "../plans";
import type { RemoteTaskResult } from "../../outputs";
import { estimateRemoteProgress, mapRemoteStatus, type RemoteRunStatus } from "./status";
import { completedResult, decodeTaskStatus, MalformedTaskReplyError, type TaskStatusReply } from "./statusReply";

export const POLL_INTERVAL_MS = 2500;
export const ZUVI_FIRST_WAIT_MS = 450;
export const PROVIDER_FIRST_WAIT_MS = 650;
export const MAX_POLLS = 720;
export const MAX_TRANSIENT_FAILURES = 120;
export const TRANSIENT_STATUSES: ReadonlySet<number> = new Set([0, 408, 429, 500, 502, 503, 504]);

export const GPU_NOT_READY_MESSAGE = "GPU generation is online but not ready. Please try again later.";
export const GPU_UNAVAILABLE_MESSAGE = "GPU generation is currently unavailable. Please try again later.";
export const ZUVI_MISSING_TASK_ID_MESSAGE = "ZUVI task creation did not return taskId.";
export const PROVIDER_MISSING_TASK_ID_MESSAGE = "External AI task creation did not return taskId.";
export const MISSING_GALLERY_SUBMISSION_MESSAGE =
  "ZUVI task requires image input upload, but no gallery source was resolved.";

/** One HTTP call of a plan. */
export type TaskPlanRequest = PlanCall;

/** What the client reads of a task plan. */
export type RunnableTaskPlan = Pick<TaskPlan, "executorKind" | "create" | "submitFromGallery">;

/** What a completed task answers: its result, read once, with the reply kept whole. */
export type RemoteTaskStatus = RemoteTaskResult;

export interface TaskProgress {
  progress: number;
  queuePosition?: number;
  queueTotal?: number;
  /** The reply's own status word, or "RECONNECTING". */
  remoteStatus?: string;
  remoteTaskId: string;
  response?: TaskStatusReply;
  status: RemoteRunStatus;
}

export interface TaskRunOptions {
  onProgress?: (progress: TaskProgress) => void;
}

/** Time as the poll loops see it; tests pass one that does not really wait. */
export interface TaskClock {
  sleep(ms: number): Promise<void>;
}

export interface TaskClient {
  runTaskPlan(plan: RunnableTaskPlan, options?: TaskRunOptions): Promise<RemoteTaskStatus>;
  syncRemoteTask(taskId: string, executorKind: string, options?: TaskRunOptions): Promise<RemoteTaskStatus>;
}

export const realClock: TaskClock = {
  sleep: delay,
};

type Reply = Record<string, unknown>;

const objectOf = (value: unknown): Reply => (isPlainObject(value) ? value : {});

const numberOf = (value: unknown): number | undefined => (typeof value === "number" && Number.isFinite(value) ? value : undefined);

const wordOf = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

const hasText = (value: unknown): value is string => typeof value === "string" && value !== "";

function isTransient(error: unknown): boolean {
  return error instanceof ApiClientError && TRANSIENT_STATUSES.has(error.status);
}

/** How the two task families differ while they are followed. */
interface PollFamily {
  readonly firstWaitMs: number;
  readonly firstPath: (encodedId: string) => string;
  readonly failedCode: TaskErrorCode;
  readonly failedMessage: string;
  readonly timeoutPrefix: string;
}

const ZUVI_FAMILY: PollFamily = {
  firstWaitMs: ZUVI_FIRST_WAIT_MS,
  firstPath: (id) => `/ai/tasks/${id}/status`,
  failedCode: "GENERATION_FAILED",
  failedMessage: GENERATION_FAILED_MESSAGE,
  timeoutPrefix: "ZUVI task timed out: ",
};

const PROVIDER_FAMILY: PollFamily = {
  firstWaitMs: PROVIDER_FIRST_WAIT_MS,
  firstPath: (id) => `/v2/ai/tasks/${id}/status`,
  failedCode: "EXTERNAL_GENERATION_FAILED",
  failedMessage: EXTERNAL_GENERATION_FAILED_MESSAGE,
  timeoutPrefix: "External AI task timed out: ",
};

/** The members a progress report takes of a creation or submission reply. */
interface ReplyFacts {
  status?: string;
  queuePosition?: number;
  queueTotal?: number;
}

function creationFacts(reply: Reply): ReplyFacts {
  return { status: wordOf(reply.status), queuePosition: numberOf(reply.queuePosition), queueTotal: numberOf(reply.queueTotal) };
}

function replyProgress(reply: ReplyFacts, taskId: string, progress: number): TaskProgress {
  const report: TaskProgress = { progress, remoteTaskId: taskId, status: mapRemoteStatus(reply.status) };
  if (reply.queuePosition !== undefined) report.queuePosition = reply.queuePosition;
  if (reply.queueTotal !== undefined) report.queueTotal = reply.queueTotal;
  if (reply.status !== undefined) report.remoteStatus = reply.status;
  return report;
}

function statusReport(last: TaskStatusReply, taskId: string, pollIndex: number): TaskProgress {
  return {
    ...replyProgress(last, taskId, estimateRemoteProgress(last.status, last.progress, pollIndex)),
    response: last,
  };
}

function failedTaskError(last: TaskStatusReply, family: PollFamily, taskId: string): TaskRunError {
  const serviceNamedCode = last.errorCode !== undefined && last.errorCode.trim() !== "";
  const serviceMessage = hasText(last.errorMessage) ? last.errorMessage : undefined;
  return toTaskRunError(serviceMessage, {
    defaultCode: validTaskErrorCode(last.errorCode, family.failedCode),
    defaultMessage: serviceNamedCode && serviceMessage !== undefined ? serviceMessage : family.failedMessage,
    taskId,
  });
}

/**
 * A reply that is no status record (a gateway's page, a bare value) is read
 * as one without a status word: the task may still be running behind it, so
 * the loop polls on within its budget and only the log tells what came.
 */
function readReply(reply: unknown, taskId: string): TaskStatusReply {
  try {
    return decodeTaskStatus(reply, taskId);
  } catch (error) {
    if (!(error instanceof MalformedTaskReplyError)) throw error;
    console.warn("[TaskClient]", error.message);
    return { taskId, raw: { taskId } };
  }
}

function hasInputKeys(reply: Reply): boolean {
  const present = (value: unknown) => value !== undefined && value !== null && value !== "";
  return present(reply.inputKey) || present(reply.inputKey2) || (Array.isArray(reply.inputKeys) && reply.inputKeys.length > 0);
}

export function createTaskClient(clock: TaskClock = realClock): TaskClient {
  const send = async (call: TaskPlanRequest, path = call.path): Promise<Reply> =>
    objectOf(await apiRequest<unknown>(path, { method: call.method, body: JSON.stringify(call.body) }));

  async function ensureZuviWorkersReady(): Promise<void> {
    const status = await fetchWorkerStatus();
    if (availableExecutorKinds(status).includes("zuviTask")) return;
    const message = workerCount(status.onlineByExecutorKind?.zuviTask) > 0 ? GPU_NOT_READY_MESSAGE : GPU_UNAVAILABLE_MESSAGE;
    throw new TaskRunError({ code: "GENERATION_ENGINE_UNAVAILABLE", message, rawMessage: message });
  }

  async function poll(taskId: string, family: PollFamily, options: TaskRunOptions): Promise<RemoteTaskStatus> {
    const encoded = encodeURIComponent(taskId);
    let path = family.firstPath(encoded);
    let last: TaskStatusReply | undefined;
    let failures = 0;
    let repeatAtOnce = false;
    for (let index = 0; index < MAX_POLLS; index += 1) {
      const repeating = repeatAtOnce;
      repeatAtOnce = false;
      if (!repeating) await clock.sleep(index === 0 ? family.firstWaitMs : POLL_INTERVAL_MS);
      let reply: unknown;
      try {
        reply = await apiRequest<unknown>(path);
      } catch (error) {
        // The repeat after the switch is not a transient failure.
        if (repeating) throw error;
        if (path.startsWith("/v2/") && error instanceof ApiClientError && error.status === 404) {
          // Older deployments know the task only under the first path; the
          // switch is for good. The repeat is asked at once but is a poll of
          // its own, so that a run never makes more requests than it has polls.
          path = `/ai/tasks/${encoded}/status`;
          repeatAtOnce = true;
          continue;
        }
        failures += 1;
        if (!isTransient(error) || failures > MAX_TRANSIENT_FAILURES) throw error;
        options.onProgress?.(
          last === undefined
            ? { progress: Math.min(85, 20 + 2 * index), remoteStatus: "RECONNECTING", remoteTaskId: taskId, status: "queued" }
            : statusReport(last, taskId, index),
        );
        continue;
      }
      failures = 0;
      last = readReply(reply, taskId);
      options.onProgress?.(statusReport(last, taskId, index));
      const state = mapRemoteStatus(last.status);
      if (state === "completed") return completedResult(last);
      if (state === "failed") throw failedTaskError(last, family, taskId);
    }
    const lastWord = last?.status;
    throw new TaskRunError({
      code: "GENERATION_TIMEOUT",
      message: GENERATION_TIMEOUT_MESSAGE,
      rawMessage: `${family.timeoutPrefix}${taskId}${lastWord ? ` (${lastWord})` : ""}`,
      taskId,
    });
  }

  async function create(plan: RunnableTaskPlan, missingIdMessage: string, options: TaskRunOptions): Promise<[string, Reply]> {
    const reply = await send(plan.create);
    if (!hasText(reply.taskId)) throw new Error(missingIdMessage);
    options.onProgress?.(replyProgress(creationFacts(reply), reply.taskId, estimateRemoteProgress(reply.status, 8)));
    return [reply.taskId, reply];
  }

  async function runZuviTask(plan: RunnableTaskPlan, options: TaskRunOptions): Promise<RemoteTaskStatus> {
    await ensureZuviWorkersReady();
    const [taskId, created] = await create(plan, ZUVI_MISSING_TASK_ID_MESSAGE, options);
    const submission = plan.submitFromGallery;
    if (submission !== undefined) {
      const path = submission.path.replaceAll("{taskPath}", `/ai/tasks/${encodeURIComponent(taskId)}`);
      const reply = await send(submission, path);
      const reportedId = hasText(reply.taskId) ? reply.taskId : taskId;
      options.onProgress?.(replyProgress(creationFacts(reply), reportedId, estimateRemoteProgress(reply.status, 12)));
    } else if (hasInputKeys(created)) {
      throw new Error(MISSING_GALLERY_SUBMISSION_MESSAGE);
    }
    return poll(taskId, ZUVI_FAMILY, options);
  }

  async function runProviderTask(plan: RunnableTaskPlan, options: TaskRunOptions): Promise<RemoteTaskStatus> {
    const [taskId] = await create(plan, PROVIDER_MISSING_TASK_ID_MESSAGE, options);
    return poll(taskId, PROVIDER_FAMILY, options);
  }

  return {
    runTaskPlan: (plan, options = {}) =>
      plan.executorKind === "zuviTask" ? runZuviTask(plan, options) : runProviderTask(plan, options),
    syncRemoteTask: (taskId, executorKind, options = {}) =>
      poll(taskId, executorKind === "zuviTask" ? ZUVI_FAMILY : PROVIDER_FAMILY, options),
  };
}

const defaultClient = createTaskClient();

/** Creates the plan's task (after the worker check for own GPU tasks) and follows it to its end. */
export const runTaskPlan: TaskClient["runTaskPlan"] = (plan, options) => defaultClient.runTaskPlan(plan, options);

/** Follows a task that already exists, without creating one. */
export const syncRemoteTask: TaskClient["syncRemoteTask"] = (taskId, executorKind, options) =>
  defaultClient.syncRemoteTask(taskId, executorKind, options);
