// How a benchmark states a ratio: beside its goal, whether it is met, and the
// machine's load while it was measured, since a busy machine skews frames.
import { readFileSync } from "node:fs";

/** The 1, 5 and 15 minute load averages. */
export const loadAverage = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

/** One line: the ratio, its goal, met or not, and the load now. */
export function ratioLine(label, ratio, goal) {
  const verdict = ratio <= goal ? "met" : "NOT met";
  return `${label}: ${ratio.toFixed(2)}x (goal <= ${goal}x, ${verdict}; load ${loadAverage()})`;
}
