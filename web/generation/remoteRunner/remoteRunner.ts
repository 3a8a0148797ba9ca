// One generation node run on the service: the gates that refuse a run before
// anything is sent, the inputs made reachable, the task followed to its end
// and every output stored in the workflow. Everything is told through the
// run's callbacks; nothing here throws at its caller.

import type { DownloadProgress } from "../../bridge";
import { translate } from "../../i18n";
import {
  getActiveWorkflowPath,
  type NodeRun,
  type OutputAsset,
  type RunCallbacks,
  runDurationMs,
  type RunTarget,
  type RunUpdate,
} from "../../model";
import {
  notifyCloudOutputCacheChanged,
  outputAssetsFromRemoteTask,
  prepareRemoteInputs,
  type OutputRunContext,
  type PreparedInput,
} from "../../outputs";
import { isWorkflowDiskLow } from "../../session";
import { apiRequest } from "../../shell";
import type { PlanAsset, TaskPlan } from "../plans";
import { generationOutputs, generationPorts, generationSettings } from "../ports";
import { buildTaskPlan } from "../plans";
import { isBlockingWarning, loadChineseConversion, type ExecutionRequest, type InputBinding } from "../request";
import { TASK_ERROR_MESSAGES, TaskRunError, runTaskPlan, syncRemoteTask, toTaskRunError, type RemoteTaskStatus, type TaskClient, type TaskProgress } from "../taskClient";

export const PLAN_FAILED_MESSAGE = "Node API task payload could not be built.";
export const DISK_LOW_MESSAGE = TASK_ERROR_MESSAGES.DISK_SPACE_LOW;
export const NODE_FAILED_MESSAGE = TASK_ERROR_MESSAGES.NODE_EXECUTION_FAILED;
export const NO_OUTPUT_MESSAGE = "Generation returned no output assets.";
export const DOWNLOAD_FAILED_MESSAGE = TASK_ERROR_MESSAGES.OUTPUT_DOWNLOAD_FAILED;
const LOCAL_DOWNLOADING = "LOCAL_DOWNLOADING";

export interface RemoteRunArgs {
  callbacks: RunCallbacks;
  request: ExecutionRequest;
  target: RunTarget;
  taskId: string;
}

/** How preparation ended; `plan` is absent for a node without a backend. */
export type PreparedRun = { ok: false } | { ok: true; plan?: TaskPlan };

export interface RemoteTaskArgs extends RemoteRunArgs {
  taskPlan: TaskPlan;
  /** The service's task calls; the shared client unless a caller brings its own clock. */
  client?: TaskClient;
}

export interface SyncTaskArgs extends RemoteTaskArgs {
  remoteTaskId: string;
}

const workflowPathOf = (target: RunTarget): string | null => target.workflowPath ?? getActiveWorkflowPath();

export function sumDownloadProgress(entries: readonly DownloadProgress[]): DownloadProgress {
  let receivedBytes = 0;
  let totalBytes: number | null = entries.length > 0 ? 0 : null;
  for (const entry of entries) {
    receivedBytes += entry.receivedBytes;
    totalBytes = totalBytes === null || entry.totalBytes === null ? null : totalBytes + entry.totalBytes;
  }
  return { receivedBytes, totalBytes };
}

/** The record an input binding names: a stored output, else one of the binding's own direct inputs. */
export function boundRecord(assetId: string, binding: InputBinding): OutputAsset | undefined {
  return (
    generationOutputs().find(assetId) ??
    binding.directInputAssets?.find((output) => output.id === assetId)
  );
}

/** What the plan builder gets for an input no upload or lookup prepared: the record as it is, or the frame an image input takes of a video. */
export function inputAssetRef(assetId: string, binding: InputBinding): PlanAsset | null {
  const record = boundRecord(assetId, binding);
  if (record === undefined) return null;
  const wanted = binding.kind;
  const kind = wanted === "image" || wanted === "video" || wanted === "audio" || wanted === "text" ? wanted : record.kind;
  const common = {
    id: record.id,
    externalTaskId: record.externalTaskId,
    metadata: record.metadata,
    modelName: record.modelName,
    remoteTaskId: record.remoteTaskId,
  };
  if (kind === "image" && record.kind === "video") {
    const last = binding.sourcePortId === "lastFrame" || (binding.targetPortId ?? "").toLowerCase().includes("last");
    return last
      ? { ...common, kind: "image", key: record.lastFrameKey, path: record.lastFramePath, url: record.lastFrameUrl }
      : {
          ...common,
          kind: "image",
          key: record.firstFrameKey ?? record.thumbnailKey,
          path: record.firstFramePath ?? record.thumbnailPath,
          url: record.firstFrameUrl ?? record.thumbnailUrl,
        };
  }
  return { ...common, kind, key: record.key, path: record.path, url: record.url ?? record.firstFrameUrl ?? record.thumbnailUrl };
}

const preparedKey = (assetId: string, binding: InputBinding): string =>
  [assetId, binding.sourceNodeId, binding.sourcePortId, binding.targetPortId].join("|");

/** A failure as a run shows it: the error's message, else a non-blank thrown text, else the fallback. */
export function failureText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message !== "") return error.message;
  if (typeof error === "string" && error.trim() !== "") return error.trim();
  return fallback;
}

function preparationError(error: unknown): { error: string; errorCode?: string } {
  const message = failureText(error, PLAN_FAILED_MESSAGE);
  return error instanceof TaskRunError ? { error: message, errorCode: error.code } : { error: message };
}

/** Reports a run's update, then its end to the callback that fits. */
export function reportRunUpdate(callbacks: RunCallbacks, update: RunUpdate, end?: "complete" | "error"): void {
  callbacks.onUpdate(update);
  if (end === "complete") callbacks.onComplete?.(update);
  if (end === "error") callbacks.onError?.(update);
}

/** The gates, the remote inputs and the plan of a run that is not a local text run. */
export async function prepareRemoteRun({ callbacks, request, target, taskId }: RemoteRunArgs): Promise<PreparedRun> {
  try {
    const kind = request.executor.kind;
    if (!generationSettings().enableThirdPartyModels && kind.startsWith("external")) {
      throw new Error(translate("general.thirdPartyModelsDisabled"));
    }
    let plan: TaskPlan | undefined;
    if (kind !== "none") {
      const workflowPath = workflowPathOf(target);
      if (await isWorkflowDiskLow(workflowPath)) {
        throw new TaskRunError({ code: "DISK_SPACE_LOW", message: DISK_LOW_MESSAGE });
      }
      const prepared = new Map<string, PreparedInput["asset"]>();
      for (const input of await prepareRemoteInputs(request, workflowPath)) {
        prepared.set(preparedKey(input.assetId, input.binding), input.asset);
      }
      // A speech prompt is converted to Simplified Chinese while the plan is built.
      await loadChineseConversion();
      plan = buildTaskPlan(request, {
        resolveAsset: (assetId, binding) => prepared.get(preparedKey(assetId, binding)) ?? inputAssetRef(assetId, binding),
      });
      const blocking = plan.warnings.filter(isBlockingWarning);
      if (blocking.length > 0) throw new Error(blocking.join(" "));
    }
    reportRunUpdate(callbacks, { previewReady: false, request, run: { progress: 5, status: "queued", taskId }, ...(plan ? { taskPlan: plan } : {}) });
    return plan ? { ok: true, plan } : { ok: true };
  } catch (error) {
    reportRunUpdate(
      callbacks,
      { previewReady: false, request, run: { ...preparationError(error), progress: 100, status: "failed", taskId } },
      "error",
    );
    return { ok: false };
  }
}

/** What one remote run remembers between its reports. */
interface ProgressMemory {
  remoteStatus?: string;
  remoteTaskId?: string;
  queuePosition?: number;
  queueTotal?: number;
  download?: DownloadProgress;
}

export function runRemoteNode(args: RemoteTaskArgs): Promise<void> {
  return followTask(args, {}, (onProgress) => (args.client?.runTaskPlan ?? runTaskPlan)(args.taskPlan, { onProgress }));
}

export function syncRemoteNode(args: SyncTaskArgs): Promise<void> {
  return followTask(args, { remoteStatus: "SYNCING", remoteTaskId: args.remoteTaskId }, (onProgress) =>
    (args.client?.syncRemoteTask ?? syncRemoteTask)(args.remoteTaskId, args.taskPlan.executorKind, { onProgress }),
  );
}

async function followTask(
  args: RemoteTaskArgs,
  memory: ProgressMemory,
  call: (onProgress: (progress: TaskProgress) => void) => Promise<RemoteTaskStatus>,
): Promise<void> {
  const { callbacks, request, taskId, taskPlan } = args;
  const workflowPath = workflowPathOf(args.target);
  try {
    const finished = await call((progress) => {
      const completed = progress.status === "completed";
      memory.queuePosition = progress.queuePosition;
      memory.queueTotal = progress.queueTotal;
      memory.remoteTaskId = progress.remoteTaskId;
      memory.remoteStatus = completed ? LOCAL_DOWNLOADING : progress.remoteStatus;
      reportRunUpdate(callbacks, {
        previewReady: false,
        request,
        taskPlan,
        run: {
          progress: completed ? 99 : Math.min(98, progress.progress),
          queuePosition: progress.queuePosition,
          queueTotal: progress.queueTotal,
          remoteStatus: memory.remoteStatus,
          remoteTaskId: progress.remoteTaskId,
          status: completed ? "processing" : progress.status,
          taskId,
        },
      });
    });
    memory.remoteStatus = LOCAL_DOWNLOADING;
    memory.remoteTaskId = finished.taskId;
    await downloadRemoteOutputs(args, memory, finished, workflowPath);
  } catch (error) {
    const failure = toTaskRunError(error, { defaultCode: "NODE_EXECUTION_FAILED", defaultMessage: NODE_FAILED_MESSAGE, taskId: memory.remoteTaskId });
    reportRunUpdate(
      callbacks,
      {
        previewReady: false,
        request,
        taskPlan,
        run: {
          download: memory.download,
          error: failure.message,
          errorCode: failure.code,
          progress: memory.remoteStatus === LOCAL_DOWNLOADING ? 99 : 98,
          queuePosition: memory.queuePosition,
          queueTotal: memory.queueTotal,
          remoteStatus: memory.remoteStatus,
          remoteTaskId: failure.taskId ?? memory.remoteTaskId,
          status: "failed",
          taskId,
        },
      },
      "error",
    );
  }
}

async function downloadRemoteOutputs(
  { callbacks, request, target, taskId, taskPlan }: RemoteTaskArgs,
  memory: ProgressMemory,
  finished: RemoteTaskStatus,
  workflowPath: string | null,
): Promise<void> {
  const context: OutputRunContext = {
    apiTaskPlan: taskPlan,
    executionRequest: request,
    kind: target.node.data.outputType ?? request.definition.outputKind,
    nodeId: request.nodeId,
    nodeTitle: request.nodeTitle,
    remoteTask: finished,
    workflowPath,
  };
  const made = outputAssetsFromRemoteTask(context);
  if (made.length === 0) throw new Error(NO_OUTPUT_MESSAGE);
  // Followed again, the run reports its outputs under the ids they were stored under.
  const outputs = generationPorts.current().results.matchStoredRecords({ context, records: made });
  const ids = outputs.map((output) => output.id);
  const ports: Record<string, string> = {};
  for (const output of outputs) {
    const port = output.metadata?.outputPortId;
    if (typeof port === "string" && port.trim() !== "") ports[output.id] = port.trim();
  }
  const outputAssetPorts = Object.keys(ports).length > 0 ? ports : undefined;

  const entries: DownloadProgress[] = outputs.map(() => ({ receivedBytes: 0, totalBytes: null }));
  let reporting = true;
  const reportDownload = (): void => {
    if (!reporting) return;
    memory.download = sumDownloadProgress(entries);
    reportRunUpdate(callbacks, {
      outputAssetIds: ids,
      previewReady: false,
      request,
      taskPlan,
      run: {
        download: memory.download,
        outputAssetIds: ids,
        ...(outputAssetPorts ? { outputAssetPorts } : {}),
        progress: 99,
        remoteStatus: LOCAL_DOWNLOADING,
        remoteTaskId: finished.taskId,
        status: "processing",
        taskId,
      },
    });
  };
  reportDownload();

  const settled = await generationPorts.current().results.recordRunResult({ context, records: outputs }, (index, progress) => {
    entries[index] = progress;
    reportDownload();
  });
  reporting = false;

  const failed = settled.find((result) => result.status === "rejected");
  if (failed?.status === "rejected") {
    console.warn("[NodeApiRunner] Failed to download generated output", failed.reason);
    throw new TaskRunError({ code: "OUTPUT_DOWNLOAD_FAILED", message: DOWNLOAD_FAILED_MESSAGE, taskId: finished.taskId });
  }
  reportRunUpdate(
    callbacks,
    {
      outputAssetIds: ids,
      previewReady: true,
      request,
      taskPlan,
      run: {
        outputAssetIds: ids,
        ...(outputAssetPorts ? { outputAssetPorts } : {}),
        progress: 100,
        queuePosition: finished.queuePosition,
        queueTotal: finished.queueTotal,
        remoteStatus: finished.status,
        remoteTaskId: finished.taskId,
        status: "completed",
        taskId,
      },
    },
    "complete",
  );
}

/** Lays a completed run's start and end onto its outputs and tells the service how long the client waited. */
export async function recordClientTiming(outputIds: readonly string[], run: NodeRun, workflowPath: string): Promise<void> {
  const elapsedMs = runDurationMs(run);
  if (elapsedMs === null) return;
  const clientTiming = { startedAt: run.startedAt, finishedAt: run.finishedAt };
  const storedLocally = await generationPorts.current().results.recordRunTiming(outputIds, clientTiming, run.remoteTaskId, workflowPath);
  if (!storedLocally || run.remoteTaskId === undefined) return;
  try {
    await apiRequest(`/ai/tasks/${encodeURIComponent(run.remoteTaskId)}/client-timing`, {
      method: "POST",
      body: JSON.stringify({ elapsedMs }),
    });
    notifyCloudOutputCacheChanged();
  } catch (error) {
    console.warn("[OutputTiming] Client timing is saved locally but could not be synced", error);
  }
}
