// How a node run reads wherever it is shown (the node's media area, the
// Inspector, the Task Log): one record of label, detail, progress, stage and
// tone, so that the three places never disagree.

import type { DownloadProgress } from "../../bridge";
import { i18n, SETTINGS_NAMESPACE, type Translate } from "../../i18n";
import { clientRunProgress, type NodeRun, type RunStatus } from "../../model";

/** The label of each remote stage that has its own text. */
export interface RemoteStatusLabels {
  completed: string;
  downloading: string;
  failed: string;
  gpuPreparing: string;
  gpuProcessing: string;
  mediaPreparing: string;
  processing: string;
  submitted: string;
  uploading: string;
  waiting: string;
  waitingInput: string;
}

export interface TaskStatusLabels {
  completed: string;
  diskSpaceLow: string;
  diskSpaceLowHint: string;
  failed: string;
  insufficientCredits: string;
  insufficientCreditsHint: string;
  nextInQueue: string;
  outputCount(count: number): string;
  processing: string;
  queueAhead(count: number): string;
  queueDetail(position: number, total: number | string, ahead: string): string;
  queued: string;
  queuedPosition(position: number, total: number | string, ahead: string): string;
  ready: string;
  remote: RemoteStatusLabels;
}

/** The stage a service status word stands for; `queued` has no text of its own there. */
export type RemoteStage = keyof RemoteStatusLabels | "queued";

export type RunStage =
  | "idle"
  | "queued"
  | "preparing"
  | "processing"
  | "uploading"
  | "downloading"
  | "submitted"
  | "waiting"
  | "completed"
  | "failed";

export type RunTone = "idle" | "queued" | "completed" | "failed" | RunStatus;

export interface RunPresentation {
  label: string;
  detail?: string;
  /** Such as "42%". */
  progressLabel?: string;
  queueDetail?: string;
  remoteStatus?: string;
  stage: RunStage;
  tone: RunTone;
}

export interface RunFailureNotice {
  title: string;
  message: string;
}

/** The labels in the current language of `t`, from the `taskStatus` strings. */
export function taskStatusLabels(t: Translate): TaskStatusLabels {
  return {
    completed: t("taskStatus.completed"),
    diskSpaceLow: t("taskStatus.diskSpaceLow"),
    diskSpaceLowHint: t("taskStatus.diskSpaceLowHint"),
    failed: t("taskStatus.failed"),
    insufficientCredits: t("taskStatus.insufficientCredits"),
    insufficientCreditsHint: t("taskStatus.insufficientCreditsHint"),
    nextInQueue: t("taskStatus.nextInQueue"),
    outputCount: (count) => t("taskStatus.outputCount", { count }),
    processing: t("taskStatus.processing"),
    queueAhead: (count) => t("taskStatus.queueAhead", { count }),
    queueDetail: (position, total, ahead) => t("taskStatus.position", { position, total, ahead }),
    queued: t("taskStatus.queued"),
    queuedPosition: (position, total, ahead) => t("taskStatus.queuedPosition", { position, total, ahead }),
    ready: t("taskStatus.ready"),
    remote: {
      completed: t("taskStatus.remote.completed"),
      downloading: t("taskStatus.remote.downloading"),
      failed: t("taskStatus.remote.failed"),
      gpuPreparing: t("taskStatus.remote.gpuPreparing"),
      gpuProcessing: t("taskStatus.remote.gpuProcessing"),
      mediaPreparing: t("taskStatus.remote.mediaPreparing"),
      processing: t("taskStatus.remote.processing"),
      submitted: t("taskStatus.remote.submitted"),
      uploading: t("taskStatus.remote.uploading"),
      waiting: t("taskStatus.remote.waiting"),
      waitingInput: t("taskStatus.remote.waitingInput"),
    },
  };
}

let english: TaskStatusLabels | undefined;

/** The English labels, made once the strings are loaded. */
function englishLabels(): TaskStatusLabels {
  if (english !== undefined) return english;
  const labels = taskStatusLabels(i18n.getFixedT("en", SETTINGS_NAMESPACE) as Translate);
  if (i18n.isInitialized) english = labels;
  return labels;
}

const REMOTE_STAGES: Readonly<Record<string, RemoteStage>> = {
  GPU_PREPARING: "gpuPreparing",
  MEDIA_PREPARING: "mediaPreparing",
  GPU_PROCESSING: "gpuProcessing",
  RESULT_UPLOADING: "uploading",
  RESULT_DOWNLOADING: "downloading",
  LOCAL_DOWNLOADING: "downloading",
  SUBMITTED: "submitted",
  WAITING_INPUT: "waitingInput",
  PROCESSING: "processing",
  RUNNING: "processing",
  GPU: "processing",
  IN_PROGRESS: "processing",
  QUEUED: "queued",
  IN_QUEUE: "queued",
  PENDING: "waiting",
  WAIT: "waiting",
  COMPLETED: "completed",
  SUCCESS: "completed",
  DONE: "completed",
  FINISHED: "completed",
  FAILED: "failed",
  FAIL: "failed",
  ERROR: "failed",
};

const RUNNING_STAGES: Readonly<Record<string, RunStage>> = {
  GPU_PREPARING: "preparing",
  MEDIA_PREPARING: "preparing",
  GPU_PROCESSING: "processing",
  RESULT_UPLOADING: "uploading",
  RESULT_DOWNLOADING: "downloading",
  LOCAL_DOWNLOADING: "downloading",
  SUBMITTED: "submitted",
  WAITING_INPUT: "waiting",
  PENDING: "waiting",
  WAIT: "waiting",
};

const statusWordOf = (run: NodeRun): string =>
  typeof run.remoteStatus === "string" ? run.remoteStatus.trim().toUpperCase() : "";

/** The stage of a service status word (any case, surrounding spaces ignored), or nothing for an unknown word. */
export function remoteStage(word: string | undefined): RemoteStage | undefined {
  return typeof word === "string" ? REMOTE_STAGES[word.trim().toUpperCase()] : undefined;
}

function remoteStatusLabel(run: NodeRun, labels: TaskStatusLabels): string {
  const stage = remoteStage(run.remoteStatus);
  if (stage === "queued") return labels.queued;
  if (stage !== undefined) return labels.remote[stage];
  const word = typeof run.remoteStatus === "string" ? run.remoteStatus.trim() : "";
  return word !== "" ? word : labels.processing;
}

/** Whole percent received, 0..100; null while the total is unknown or not above 0. */
export function downloadPercent(download: DownloadProgress | null | undefined): number | null {
  if (!download) return null;
  const { receivedBytes, totalBytes } = download;
  if (typeof totalBytes !== "number" || !(totalBytes > 0) || typeof receivedBytes !== "number" || !Number.isFinite(receivedBytes)) {
    return null;
  }
  return Math.min(100, Math.max(0, Math.floor((receivedBytes / totalBytes) * 100)));
}

function progressText(run: NodeRun, now: number): string | undefined {
  if (statusWordOf(run) === "LOCAL_DOWNLOADING") {
    const percent = downloadPercent(run.download);
    return percent === null ? undefined : `${percent}%`;
  }
  if (run.status === "queued") return undefined;
  if (run.generationStartedAt === undefined && run.status !== "completed") return undefined;
  const value = run.estimatedDurationMs !== undefined ? clientRunProgress(run, now) : run.progress;
  return typeof value === "number" && Number.isFinite(value) ? `${Math.round(value)}%` : undefined;
}

interface QueuePlace {
  position: number;
  total: number | string;
  ahead: string;
}

function queuePlace(run: NodeRun, labels: TaskStatusLabels): QueuePlace | undefined {
  const { queuePosition, queueTotal } = run;
  if (typeof queuePosition !== "number" || !Number.isFinite(queuePosition)) return undefined;
  const position = Math.max(1, queuePosition);
  const total = typeof queueTotal === "number" && Number.isFinite(queueTotal) && queueTotal > 0 ? queueTotal : "?";
  const waiting = Math.max(0, position - 1);
  return { position, total, ahead: waiting === 0 ? labels.nextInQueue : labels.queueAhead(waiting) };
}

function queueLabel(run: NodeRun, labels: TaskStatusLabels): string {
  if (statusWordOf(run) !== "" && remoteStage(run.remoteStatus) !== "queued") return remoteStatusLabel(run, labels);
  const place = queuePlace(run, labels);
  return place === undefined ? labels.queued : labels.queuedPosition(place.position, place.total, place.ahead);
}

function queueDetailOf(run: NodeRun, labels: TaskStatusLabels): string | undefined {
  if (run.status !== "queued") return undefined;
  const place = queuePlace(run, labels);
  return place === undefined ? undefined : labels.queueDetail(place.position, place.total, place.ahead);
}

/** The notice a failure the user can act on gets: no credits left, or a full disk. */
export function runFailureNotice(
  run: NodeRun | null | undefined,
  labels: TaskStatusLabels = englishLabels(),
): RunFailureNotice | undefined {
  if (run?.status !== "failed") return undefined;
  if (run.errorCode === "INSUFFICIENT_CREDITS") {
    return { title: labels.insufficientCredits, message: labels.insufficientCreditsHint };
  }
  if (run.errorCode === "DISK_SPACE_LOW") return { title: labels.diskSpaceLow, message: labels.diskSpaceLowHint };
  return undefined;
}

function withOptional(record: RunPresentation, members: Partial<RunPresentation>): RunPresentation {
  for (const [key, value] of Object.entries(members)) {
    if (value !== undefined && value !== "") (record as unknown as Record<string, unknown>)[key] = value;
  }
  return record;
}

/** The run as it is shown; `now` in milliseconds measures a running generation against its estimate. */
export function runPresentation(
  run: NodeRun | null | undefined,
  labels: TaskStatusLabels = englishLabels(),
  now: number = Date.now(),
): RunPresentation {
  if (!run || run.status === "idle") return { label: labels.ready, stage: "idle", tone: "idle" };
  const remoteStatus = run.remoteStatus;
  switch (run.status) {
    case "completed": {
      const count = run.outputAssetIds?.length ?? 0;
      return withOptional(
        { label: labels.completed, progressLabel: "100%", stage: "completed", tone: "completed" },
        { detail: count > 0 ? labels.outputCount(count) : undefined, remoteStatus },
      );
    }
    case "failed": {
      const notice = runFailureNotice(run, labels);
      if (notice !== undefined) {
        return withOptional({ label: notice.title, detail: notice.message, stage: "failed", tone: "failed" }, { remoteStatus });
      }
      return withOptional(
        { label: labels.failed, stage: "failed", tone: "failed" },
        { detail: run.errorCode, progressLabel: progressText(run, now), remoteStatus },
      );
    }
    case "queued": {
      const queueDetail = queueDetailOf(run, labels);
      return withOptional(
        { label: queueLabel(run, labels), stage: "queued", tone: "queued" },
        { detail: queueDetail, queueDetail, progressLabel: progressText(run, now), remoteStatus },
      );
    }
    default: {
      const progress = progressText(run, now);
      return withOptional(
        { label: remoteStatusLabel(run, labels), stage: RUNNING_STAGES[statusWordOf(run)] ?? "processing", tone: run.status },
        { detail: progress, progressLabel: progress, queueDetail: queueDetailOf(run, labels), remoteStatus },
      );
    }
  }
}
