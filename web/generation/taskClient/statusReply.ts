// The task client's edge: every status reply is read here once into a typed
// record, and a completed one into the result the outputs are made of.
// Past this point nothing probes the reply again.

import { isPlainObject, withoutUndefined } from "../../bridge";
import { decodeTaskResult, type RemoteTaskResult } from "../../outputs";

/** A status reply whose shape no poll can go on from. */
export class MalformedTaskReplyError extends Error {
  override name = "MalformedTaskReplyError";
}

/** One status reply as the poll loop reads it. */
export interface TaskStatusReply {
  /** The reply's own non-empty id, else the id polled for. */
  taskId: string;
  /** The status word as sent; absent when the reply had none. */
  status?: string;
  progress?: number;
  queuePosition?: number;
  queueTotal?: number;
  errorCode?: string;
  errorMessage?: string;
  /** The reply whole, `taskId` put in when it had none. */
  raw: Record<string, unknown>;
}

const finiteNumber = (value: unknown): number | undefined => (typeof value === "number" && Number.isFinite(value) ? value : undefined);

const text = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

function describe(value: unknown): string {
  if (value === null) return "null";
  if (value === undefined) return "empty";
  if (Array.isArray(value)) return "a list";
  return `a ${typeof value}`;
}

/**
 * Reads one status reply. Every member may be missing or of another shape,
 * and then reads as absent (a status that is no text is no status word); a
 * reply that is no object at all fails with a message naming what came.
 */
export function decodeTaskStatus(reply: unknown, polledId: string): TaskStatusReply {
  if (!isPlainObject(reply)) {
    throw new MalformedTaskReplyError(`The status reply of task ${polledId} is ${describe(reply)}, not an object.`);
  }
  const taskId = typeof reply.taskId === "string" && reply.taskId !== "" ? reply.taskId : polledId;
  return withoutUndefined<TaskStatusReply>({
    taskId,
    status: text(reply.status),
    progress: finiteNumber(reply.progress),
    queuePosition: finiteNumber(reply.queuePosition),
    queueTotal: finiteNumber(reply.queueTotal),
    errorCode: text(reply.errorCode),
    errorMessage: text(reply.errorMessage),
    raw: { ...reply, taskId },
  });
}

/** The result of a reply that says the task completed. */
export function completedResult(reply: TaskStatusReply): RemoteTaskResult {
  return decodeTaskResult(reply.raw, reply.taskId);
}
