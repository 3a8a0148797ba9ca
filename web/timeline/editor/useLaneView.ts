// The lanes' view of the axis: the measured width, zoom and pan, changed by
// Ctrl+wheel, Alt/Shift/horizontal wheel and the zoom buttons.

import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";

import { normalizeFps } from "../model";
import { useTimelineStore } from "../timelineStore";
import { INITIAL_VIEW, ZOOM_IN_STEP, ZOOM_OUT_STEP, axisFrames, fitViewToMaximum, maximumZoom, panBy, zoomAt, type TimelineView } from "./axis";

export interface LaneView {
  view: TimelineView;
  setView(view: TimelineView): void;
  /** The grid's drawn width in pixels (at least 1). */
  width: number;
  fps: number;
  /** Frames on the axis. */
  total: number;
  maximum: number;
  /** Zooms by a factor at the view's centre. */
  zoomBy(factor: number): void;
}

export function useLaneView(grid: RefObject<HTMLDivElement | null>): LaneView {
  const fps = normalizeFps(useTimelineStore((state) => state.timeline.fps));
  const durationSeconds = useTimelineStore((state) => state.timeline.durationSeconds);
  const total = axisFrames(durationSeconds, fps);
  const [view, setView] = useState<TimelineView>(INITIAL_VIEW);
  const [width, setWidth] = useState(1);
  const maximum = maximumZoom(total, width);
  const swallowAltUp = useRef(false);

  useLayoutEffect(() => {
    const element = grid.current;
    if (!element) return undefined;
    const measure = () => setWidth(Math.max(1, element.getBoundingClientRect().width));
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(element);
    return () => observer?.disconnect();
  }, [grid]);

  useEffect(() => setView((current) => fitViewToMaximum(current, width, maximum)), [width, maximum]);

  // Ctrl+wheel must reach the timeline before the interface scale sees it, and React's wheel listener is passive.
  useEffect(() => {
    const element = grid.current;
    if (!element) return undefined;
    const onWheel = (event: WheelEvent) => {
      const box = element.getBoundingClientRect();
      if (event.ctrlKey || event.metaKey) {
        event.preventDefault();
        const factor = event.deltaY > 0 ? ZOOM_OUT_STEP : ZOOM_IN_STEP;
        setView((current) => zoomAt(current, factor, event.clientX - box.left, box.width, maximumZoom(total, box.width)));
        return;
      }
      const horizontal = Math.abs(event.deltaX) > Math.abs(event.deltaY);
      if (!(event.altKey || event.shiftKey || horizontal)) return;
      event.preventDefault();
      if (event.altKey) swallowAltUp.current = true;
      setView((current) => panBy(current, horizontal ? event.deltaX : event.deltaY, box.width));
    };
    const onKeyUp = (event: KeyboardEvent) => {
      if (event.key === "Alt" && swallowAltUp.current) {
        swallowAltUp.current = false;
        event.preventDefault();
        event.stopPropagation();
      }
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    window.addEventListener("keyup", onKeyUp, true);
    return () => {
      element.removeEventListener("wheel", onWheel);
      window.removeEventListener("keyup", onKeyUp, true);
    };
  }, [grid, total]);

  const zoomBy = (factor: number) => setView((current) => zoomAt(current, factor, width / 2, width, maximum));
  return { view, setView, width, fps, total, maximum, zoomBy };
}
