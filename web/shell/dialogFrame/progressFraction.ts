// How a dialog's progress bar takes a fraction reported by a long job: the
// native side may repeat, overshoot or send an old value after a newer one,
// and the bar must never move back.

/** The bar's next fraction, clamped to 0..1; undefined when the report would not raise it. */
export function raisedFraction(current: number, reported: unknown): number | undefined {
  if (typeof reported !== "number" || !Number.isFinite(reported)) return undefined;
  const clamped = Math.min(1, Math.max(0, reported));
  return clamped > current ? clamped : undefined;
}
