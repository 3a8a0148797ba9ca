// The run clock: stamps the four time points of a run and recomputes its
// progress from them, so every runner's progress reads the same way.

import { TERMINAL_RUN_STATUSES, type NodeRun } from "./types";

export const DEFAULT_RUN_ESTIMATE_MS = 300_000;

const QUEUED_WORDS: ReadonlySet<string> = new Set(["QUEUED", "IN_QUEUE", "PENDING", "WAIT", "WAITING_INPUT"]);
const RUNNING_WORDS: ReadonlySet<string> = new Set(["PROCESSING", "RUNNING", "GPU", "IN_PROGRESS", "SUBMITTED"]);
const LOCAL_DOWNLOADING = "LOCAL_DOWNLOADING";

/** A usable estimate: a finite number above 0, else the default. */
export function normalizedEstimate(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : DEFAULT_RUN_ESTIMATE_MS;
}

const statusWord = (run: NodeRun): string => (typeof run.remoteStatus === "string" ? run.remoteStatus.trim().toUpperCase() : "");

const timeOf = (text: string | undefined): number => (text === undefined ? Number.NaN : Date.parse(text));

/** Percent of a run as the studio shows it; `now` in milliseconds. */
export function clientRunProgress(run: NodeRun | null | undefined, now: number): number {
  if (!run || run.status === "idle") return 0;
  if (run.status === "completed") return 100;
  if (run.status === "queued" || QUEUED_WORDS.has(statusWord(run))) return 0;
  if (run.remoteStatus === LOCAL_DOWNLOADING) return 99;
  if (run.generationStartedAt === undefined) return 0;
  const endText = run.generationFinishedAt ?? run.finishedAt;
  const end = endText === undefined ? now : timeOf(endText);
  const elapsed = end - timeOf(run.generationStartedAt);
  const generated = Number.isFinite(elapsed) ? Math.max(0, elapsed) : 0;
  return Math.min(98, Math.max(0, Math.floor((generated / normalizedEstimate(run.estimatedDurationMs)) * 100)));
}

/** The estimate for a node's next run: the last completed generation time, else the run's own estimate. */
export function nextRunEstimateMs(run: NodeRun | null | undefined): number {
  if (run?.status === "completed" && run.generationStartedAt !== undefined) {
    const duration = timeOf(run.generationFinishedAt ?? run.finishedAt) - timeOf(run.generationStartedAt);
    if (Number.isFinite(duration) && duration > 0) return duration;
  }
  return normalizedEstimate(run?.estimatedDurationMs);
}

export interface RunClockOptions {
  finishedAt?: string;
  generationStartedAt?: string;
  generationFinishedAt?: string;
  estimatedDurationMs?: number;
}

export interface RunClock {
  /** The run with its time points and the clock's progress; `now` in milliseconds. */
  stamp(run: NodeRun, now: number, executorKind?: string): NodeRun;
}

/** A clock started at `startedAt` (ISO text or milliseconds); each time point, once set, stays. */
export function createRunClock(startedAt: string | number, options: RunClockOptions = {}): RunClock {
  const start = typeof startedAt === "number" ? new Date(startedAt).toISOString() : startedAt;
  const estimate = normalizedEstimate(options.estimatedDurationMs);
  let finished = options.finishedAt;
  let generationStarted = options.generationStartedAt;
  let generationFinished = options.generationFinishedAt ?? options.finishedAt;
  return {
    stamp(run, now, executorKind) {
      const at = new Date(now).toISOString();
      const word = statusWord(run);
      const generating =
        word === "GPU_PROCESSING" || (executorKind !== "zuviTask" && (word === "" || RUNNING_WORDS.has(word)));
      if (run.status === "processing" && generationFinished === undefined && finished === undefined && generating) {
        generationStarted ??= at;
      }
      if (run.remoteStatus === LOCAL_DOWNLOADING || run.status === "completed") generationFinished ??= at;
      if (TERMINAL_RUN_STATUSES.has(run.status)) finished ??= at;
      const stamped: NodeRun = { ...run, startedAt: start, estimatedDurationMs: estimate };
      setOrDrop(stamped, "finishedAt", finished);
      setOrDrop(stamped, "generationStartedAt", generationStarted);
      setOrDrop(stamped, "generationFinishedAt", generationFinished);
      stamped.progress = clientRunProgress(stamped, now);
      return stamped;
    },
  };
}

function setOrDrop(run: NodeRun, key: "finishedAt" | "generationStartedAt" | "generationFinishedAt", value?: string): void {
  if (value === undefined) delete run[key];
  else run[key] = value;
}

/**
 * Milliseconds from the run's start to its finish, or to `now` while it is
 * queued or processing; null without a start, with an unreadable time, or
 * when a run that stopped otherwise never recorded its finish.
 */
export function runElapsedMs(run: NodeRun | null | undefined, now: number): number | null {
  if (run?.startedAt === undefined) return null;
  const running = run.status === "queued" || run.status === "processing";
  if (run.finishedAt === undefined && !running) return null;
  const end = run.finishedAt === undefined ? now : timeOf(run.finishedAt);
  const elapsed = end - timeOf(run.startedAt);
  return Number.isFinite(elapsed) ? Math.max(0, elapsed) : null;
}

/** The members of a run record or a run-log entry that timing reads; a log entry's are loosely typed. */
export interface TimedRun {
  status: string;
  startedAt?: unknown;
  finishedAt?: unknown;
}

/** How long a completed run took, start to finish; null for any other run or unusable times. */
export function runDurationMs(run: TimedRun | null | undefined): number | null {
  if (run?.status !== "completed" || typeof run.startedAt !== "string" || typeof run.finishedAt !== "string") return null;
  const duration = timeOf(run.finishedAt) - timeOf(run.startedAt);
  return Number.isSafeInteger(duration) && duration >= 0 ? duration : null;
}
