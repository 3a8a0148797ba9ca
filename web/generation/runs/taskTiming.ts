// Generation figures that the service reports with a finished task; they are
// kept with each output so that the Inspector can show them without the task.

export interface TaskTimingFields {
  gpuGenerationMs?: number;
  studioNodeElapsedMs?: number;
}

function wholeNonNegative(value: unknown): value is number {
  return typeof value === "number" && Number.isSafeInteger(value) && value >= 0;
}

function plainObject(value: unknown): Record<string, unknown> | undefined {
  return value !== null && typeof value === "object" && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : undefined;
}

/** The timing figures of a task's result payload, each only when it is a whole number of at least 0. */
export function taskTimingMetadata(payload: unknown): TaskTimingFields {
  const result = plainObject(payload);
  if (result === undefined) return {};
  const fields: TaskTimingFields = {};
  const gpu = plainObject(result.metadata)?.gpuGenerationMs;
  if (wholeNonNegative(gpu)) fields.gpuGenerationMs = gpu;
  if (wholeNonNegative(result.studioNodeElapsedMs)) fields.studioNodeElapsedMs = result.studioNodeElapsedMs;
  return fields;
}
