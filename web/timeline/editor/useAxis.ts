// The axis the lanes' gestures read pointer places through, for the current
// view and the grid's current box.

import type { RefObject } from "react";

import { framesToSeconds } from "../model";
import { useTimelineStore } from "../timelineStore";
import { frameAtOffset, type TimelineView } from "./axis";
import { TRACK_HEIGHT, type Axis } from "./pointer";
import { rulerSteps, rulerTicks } from "./ruler";
import { snapRadiusSeconds } from "./snap";

export function useAxis(
  grid: RefObject<HTMLDivElement | null>,
  tracks: RefObject<HTMLDivElement | null>,
  view: TimelineView,
  fps: number,
  total: number,
): Axis {
  const durationSeconds = useTimelineStore((state) => state.timeline.durationSeconds);
  const rect = () => grid.current?.getBoundingClientRect() ?? new DOMRect(0, 0, 1, 1);
  return {
    secondsAt: (clientX) => {
      const box = rect();
      return framesToSeconds(frameAtOffset(clientX - box.left, box.width, view, total), fps);
    },
    pixelsPerFrame: () => (Math.max(1, rect().width) * view.zoom) / total,
    tickSeconds: () => {
      const box = rect();
      const steps = rulerSteps(total, fps, box.width, view.zoom);
      const first = frameAtOffset(0, box.width, view, total);
      const last = frameAtOffset(box.width, box.width, view, total);
      return rulerTicks(first, last, steps, fps)
        .filter((tick) => tick.major)
        .map((tick) => framesToSeconds(tick.frame, fps));
    },
    radius: () => snapRadiusSeconds(durationSeconds, rect().width, view.zoom),
    rowAt: (clientY) => Math.floor((clientY - (tracks.current?.getBoundingClientRect().top ?? 0)) / TRACK_HEIGHT),
  };
}
