// Remote task records as the service answers them once a task is done. The
// media point at the object store's internal port, as the service hands them
// out; the front end shows them through the site's "/s" path.

import { decodeTaskResult, type RemoteTaskResult } from "../taskResult";
import tasks from "./remoteTasks.json";

export type FixtureTaskName = keyof typeof tasks;

/** A fresh copy, so that a test may change it. */
export function fixtureTask(name: FixtureTaskName): Record<string, unknown> {
  return structuredClone(tasks[name]) as Record<string, unknown>;
}

/** A reply as the task client hands it on: read once, the polled id put in when it has none. */
export function taskResultOf(reply: Record<string, unknown>, polledId = ""): RemoteTaskResult {
  const taskId = typeof reply.taskId === "string" && reply.taskId !== "" ? reply.taskId : polledId;
  return decodeTaskResult({ ...reply, taskId }, taskId);
}

/** A fresh copy of a fixture task as the task client hands it on. */
export function fixtureResult(name: FixtureTaskName): RemoteTaskResult {
  return taskResultOf(fixtureTask(name));
}
