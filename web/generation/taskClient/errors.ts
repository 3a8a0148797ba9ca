// The failures of a remote node run as people read them: one code of a
// closed set and a message for that code. Texts from the service are sorted
// into the codes by the words they use, so a raw engine error never reaches
// the user as the only explanation.

import { isPlainObject } from "../../bridge";
import { ApiClientError } from "../../shell";

export const TASK_ERROR_CODES = [
  "DISK_SPACE_LOW",
  "EXTERNAL_GENERATION_FAILED",
  "GENERATION_ENGINE_UNAVAILABLE",
  "GENERATION_FAILED",
  "GENERATION_RESOURCE_LIMIT",
  "GENERATION_TIMEOUT",
  "INSUFFICIENT_CREDITS",
  "NODE_EXECUTION_FAILED",
  "OUTPUT_DOWNLOAD_FAILED",
  "PROVIDER_AUTH_FAILED",
  "PROVIDER_TASK_FAILED",
  "PROVIDER_TIMEOUT",
  "PROVIDER_RATE_LIMITED",
  "TASK_CREATION_FAILED",
  "VEO3_SOURCE_TASK_UNAVAILABLE",
] as const;

export type TaskErrorCode = (typeof TASK_ERROR_CODES)[number];

export const GENERATION_FAILED_MESSAGE = "Generation failed. Please try again.";
export const EXTERNAL_GENERATION_FAILED_MESSAGE = "External generation failed. Please try again.";
export const GENERATION_TIMEOUT_MESSAGE = "Generation timed out. Please try again.";

/**
 * The message of each code. Codes whose message is the service's own text
 * carry the generic text used when the service sends none.
 */
export const TASK_ERROR_MESSAGES: Readonly<Record<TaskErrorCode, string>> = {
  DISK_SPACE_LOW: "The workflow's disk has less than 1 GB free, so the node was not run.",
  EXTERNAL_GENERATION_FAILED: EXTERNAL_GENERATION_FAILED_MESSAGE,
  GENERATION_ENGINE_UNAVAILABLE: "Generation service is currently unavailable. Please try again later.",
  GENERATION_FAILED: GENERATION_FAILED_MESSAGE,
  GENERATION_RESOURCE_LIMIT:
    "Generation resources are temporarily unavailable. Try a lower resolution or run again later.",
  GENERATION_TIMEOUT: GENERATION_TIMEOUT_MESSAGE,
  INSUFFICIENT_CREDITS: "Insufficient credits for this generation.",
  NODE_EXECUTION_FAILED: "Node execution failed. Please try again.",
  OUTPUT_DOWNLOAD_FAILED:
    "Generation finished, but downloading the result failed. Sync status to retry the download.",
  PROVIDER_AUTH_FAILED: "Generation service is not configured correctly. Please contact support.",
  PROVIDER_TASK_FAILED: "External generation provider failed. Please try again.",
  PROVIDER_TIMEOUT: "External generation provider timed out. Please try again.",
  PROVIDER_RATE_LIMITED: "Generation service is busy. Please try again later.",
  TASK_CREATION_FAILED: GENERATION_FAILED_MESSAGE,
  VEO3_SOURCE_TASK_UNAVAILABLE:
    "Veo3 source is no longer remixable. Generate a new Veo3 clip with Official Fallback enabled, then remix that output.",
};

export interface TaskRunErrorInit {
  code: TaskErrorCode;
  message: string;
  rawMessage?: string;
  taskId?: string;
}

/** Every failed remote run ends in one of these. */
export class TaskRunError extends Error {
  override readonly name = "TaskRunError";
  readonly code: TaskErrorCode;
  // Declared only: an error without them has no such members at all.
  declare readonly rawMessage?: string;
  declare readonly taskId?: string;

  constructor({ code, message, rawMessage, taskId }: TaskRunErrorInit) {
    super(message);
    this.code = code;
    if (rawMessage !== undefined) Object.defineProperty(this, "rawMessage", { value: rawMessage, enumerable: true });
    if (taskId !== undefined) Object.defineProperty(this, "taskId", { value: taskId, enumerable: true });
  }
}

const CODES: ReadonlySet<string> = new Set(TASK_ERROR_CODES);

/** The code when it is one of the client's codes (after trimming), else the fallback. */
export function validTaskErrorCode(code: unknown, fallback: TaskErrorCode): TaskErrorCode {
  if (typeof code !== "string") return fallback;
  const trimmed = code.trim();
  return CODES.has(trimmed) ? (trimmed as TaskErrorCode) : fallback;
}

const TIMEOUT_WORDS = /timeout|timed out|deadline|time out/;

/**
 * Tried in order on the lower-cased text; the first whose expressions all
 * match decides. Order matters: a remix failure that mentions a time-out is
 * still a remix failure, and "port" in the last row is meant to be broad.
 */
const PATTERNS: readonly { readonly all: readonly RegExp[]; readonly code: TaskErrorCode }[] = [
  { all: [/insufficient|credit|balance|quota/], code: "INSUFFICIENT_CREDITS" },
  { all: [/rate limit|too many requests|\b429\b|throttle/], code: "PROVIDER_RATE_LIMITED" },
  {
    all: [
      /veo3|remix|source task|task does not exist|任务不存在|任務不存在/,
      /remixable|source|task does not exist|任务不存在|任務不存在/,
    ],
    code: "VEO3_SOURCE_TASK_UNAVAILABLE",
  },
  { all: [/unauthori[sz]ed|forbidden|api key|apikey|\b401\b|\b403\b|signature|token/], code: "PROVIDER_AUTH_FAILED" },
  { all: [/cuda|out of memory|oom|vram|gpu memory|resource exhausted/], code: "GENERATION_RESOURCE_LIMIT" },
  { all: [/provider|external|task_failed/, TIMEOUT_WORDS], code: "PROVIDER_TIMEOUT" },
  { all: [/provider task failed|external task failed|task_failed/], code: "PROVIDER_TASK_FAILED" },
  { all: [TIMEOUT_WORDS], code: "GENERATION_TIMEOUT" },
  {
    all: [
      /failed to fetch|networkerror|network error|load failed|unavailable|comfyui|connection refused|failed to establish|httpconnectionpool|localhost|127\.0\.0\.1|:\d{2,5}|port|worker|redis|minio|oneapi|backend/,
    ],
    code: "GENERATION_ENGINE_UNAVAILABLE",
  },
];

/** The code and message of a failure text; a text no pattern knows keeps the defaults. */
export function classifyTaskError(
  text: string | null | undefined,
  defaultCode: TaskErrorCode,
  defaultMessage: string,
): { code: TaskErrorCode; message: string } {
  const lower = (text ?? "").toLowerCase();
  const match = PATTERNS.find((pattern) => pattern.all.every((expression) => expression.test(lower)));
  return match === undefined ? { code: defaultCode, message: defaultMessage } : { code: match.code, message: TASK_ERROR_MESSAGES[match.code] };
}

export interface ToTaskRunErrorOptions {
  taskId?: string;
  defaultCode?: TaskErrorCode;
  defaultMessage?: string;
}

function textOf(error: unknown): string | undefined {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return undefined;
}

function bodyErrorCode(error: ApiClientError): string | undefined {
  const body: unknown = error.body;
  if (!isPlainObject(body)) return undefined;
  return typeof body.errorCode === "string" ? body.errorCode : undefined;
}

/** The `TaskRunError` of anything a run threw. */
export function toTaskRunError(error: unknown, options: ToTaskRunErrorOptions = {}): TaskRunError {
  const { taskId, defaultCode, defaultMessage } = options;
  if (error instanceof TaskRunError) {
    if (error.taskId !== undefined || taskId === undefined) return error;
    return new TaskRunError({ code: error.code, message: error.message, rawMessage: error.rawMessage, taskId });
  }
  const text = textOf(error);
  if (error instanceof ApiClientError) {
    const serviceCode = bodyErrorCode(error);
    if (serviceCode !== undefined) {
      // The service named the failure itself: its message stands as written.
      return new TaskRunError({
        code: validTaskErrorCode(serviceCode, "GENERATION_FAILED"),
        message: text || defaultMessage || GENERATION_FAILED_MESSAGE,
        rawMessage: text,
        taskId,
      });
    }
  }
  const { code, message } = classifyTaskError(text, defaultCode ?? "GENERATION_FAILED", defaultMessage ?? GENERATION_FAILED_MESSAGE);
  return new TaskRunError({ code, message, rawMessage: text, taskId });
}
