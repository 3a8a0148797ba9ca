// The cache limit field's own reading of what was typed: the step and range
// of the field, so that what it shows is what the native side will keep.

export const CACHE_LIMIT_MIN_GB = 0.1;
export const CACHE_LIMIT_MAX_GB = 10000;
export const CACHE_LIMIT_STEP_GB = 0.1;

/** The typed text as a limit in steps of 0.1 within the range, or null when it is not a number. */
export function readCacheLimit(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const value = Number(trimmed);
  if (!Number.isFinite(value)) return null;
  const stepped = Math.round(value / CACHE_LIMIT_STEP_GB) * CACHE_LIMIT_STEP_GB;
  const kept = Math.min(CACHE_LIMIT_MAX_GB, Math.max(CACHE_LIMIT_MIN_GB, stepped));
  // Steps of 0.1 are not exact in binary: two decimals remove the residue.
  return Math.round(kept * 100) / 100;
}
