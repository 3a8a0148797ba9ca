// How the service's status words read as run states and as a percentage.
// The service mixes the words of several engines, so unknown words count as
// work in progress rather than as an end.

export type RemoteRunStatus = "queued" | "processing" | "completed" | "failed";

const COMPLETED_WORDS = new Set(["COMPLETED", "SUCCESS", "DONE", "FINISHED"]);
const FAILED_WORDS = new Set(["FAILED", "FAIL", "ERROR", "CANCELLED"]);
const QUEUED_WORDS = new Set(["QUEUED", "PENDING", "WAIT", "IN_QUEUE", "WAITING_INPUT"]);
const RUNNING_WORDS = new Set(["PROCESSING", "RUNNING", "GPU", "IN_PROGRESS"]);

const wordOf = (word: unknown): string => (typeof word === "string" ? word.trim().toUpperCase() : "");

export function mapRemoteStatus(word: unknown): RemoteRunStatus {
  const upper = wordOf(word);
  if (COMPLETED_WORDS.has(upper)) return "completed";
  if (FAILED_WORDS.has(upper)) return "failed";
  if (QUEUED_WORDS.has(upper)) return "queued";
  return "processing";
}

/**
 * The percentage to show: the service's own figure when it gives one, else
 * a guess that creeps forward with the poll index `n` and stops short of 100.
 */
export function estimateRemoteProgress(word: unknown, serverProgress: unknown, n = 0): number {
  const upper = wordOf(word);
  if (QUEUED_WORDS.has(upper)) return 0;
  if (typeof serverProgress === "number" && Number.isFinite(serverProgress) && serverProgress > 0) {
    return Math.min(100, serverProgress);
  }
  if (COMPLETED_WORDS.has(upper) || FAILED_WORDS.has(upper)) return 100;
  if (upper === "RESULT_DOWNLOADING" || upper === "RESULT_UPLOADING") return 88;
  if (upper === "GPU_PROCESSING") return Math.min(86, 55 + 3 * n);
  if (upper === "GPU_PREPARING") return 25;
  if (upper === "SUBMITTED") return 35;
  if (RUNNING_WORDS.has(upper)) return Math.min(95, 35 + 4 * n);
  return Math.min(90, 20 + 3 * n);
}
