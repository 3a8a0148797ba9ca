// Ctrl + mouse wheel changes the interface scale instead of zooming the page.

import { useEffect } from "react";

import { UI_SCALE_STEP } from "./uiScale";
import { useUiScaleStore } from "./uiScaleStore";

export const WHEEL_STEP_INTERVAL_MS = 70;
/** The timeline's time grid zooms itself with Ctrl and the wheel. */
export const TIMELINE_GRID_SELECTOR = ".timeline-grid";

export interface WheelScaleOptions {
  /** A monotonic clock in milliseconds. */
  now: () => number;
  change: (step: number) => void;
}

/**
 * The capture-phase wheel listener. Every Ctrl + wheel outside the time grid
 * is cancelled so the webview never zooms; at most one step is taken per
 * 70 ms, for the whole page.
 */
export function createWheelScaleHandler({ now, change }: WheelScaleOptions): (event: WheelEvent) => void {
  let lastStep = Number.NEGATIVE_INFINITY;
  return (event) => {
    if (!event.ctrlKey) return;
    const target = event.target;
    if (target instanceof Element && target.closest(TIMELINE_GRID_SELECTOR) !== null) return;
    event.preventDefault();
    const time = now();
    if (time - lastStep < WHEEL_STEP_INTERVAL_MS) return;
    lastStep = time;
    change(event.deltaY < 0 ? UI_SCALE_STEP : -UI_SCALE_STEP);
  };
}

/** Installs the gesture for as long as the calling component is mounted. */
export function useUiScaleWheel(): void {
  useEffect(() => {
    const handler = createWheelScaleHandler({
      now: () => performance.now(),
      change: (step) => useUiScaleStore.getState().changeUiScale(step),
    });
    window.addEventListener("wheel", handler, { capture: true, passive: false });
    return () => window.removeEventListener("wheel", handler, { capture: true });
  }, []);
}
