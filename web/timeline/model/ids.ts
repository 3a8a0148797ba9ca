import { randomId } from "../../shell";

export type TimelineIdPrefix = "clip" | "track" | "group" | "generator";

export function newTimelineId(prefix: TimelineIdPrefix): string {
  return `${prefix}-${randomId(8)}`;
}
