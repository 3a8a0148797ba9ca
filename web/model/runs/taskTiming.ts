// Generation figures that the service reports with a finished task; they are
// kept with each output so that the Inspector can show them without the task.

import { isPlainObject } from "../../bridge";

export interface TaskTimingFields {
  gpuGenerationMs?: number;
  studioNodeElapsedMs?: number;
}

/** Whether a reported figure is a whole number of at least 0; fractions, negatives and text are not figures. */
export function wholeNonNegative(value: unknown): value is number {
  return typeof value === "number" && Number.isSafeInteger(value) && value >= 0;
}

/** The timing figures of a task's result payload, each only when it is a whole number of at least 0. */
export function taskTimingMetadata(payload: unknown): TaskTimingFields {
  if (!isPlainObject(payload)) return {};
  const fields: TaskTimingFields = {};
  const gpu = isPlainObject(payload.metadata) ? payload.metadata.gpuGenerationMs : undefined;
  if (wholeNonNegative(gpu)) fields.gpuGenerationMs = gpu;
  if (wholeNonNegative(payload.studioNodeElapsedMs)) fields.studioNodeElapsedMs = payload.studioNodeElapsedMs;
  return fields;
}
