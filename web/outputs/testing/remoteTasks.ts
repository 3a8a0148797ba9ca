// Remote task records as the service answers them once a task is done. The
// media point at the object store's internal port, as the service hands them
// out; the front end shows them through the site's "/s" path.

import tasks from "./remoteTasks.json";

export type FixtureTaskName = keyof typeof tasks;

/** A fresh copy, so that a test may change it. */
export function fixtureTask(name: FixtureTaskName): Record<string, unknown> {
  return structuredClone(tasks[name]) as Record<string, unknown>;
}
