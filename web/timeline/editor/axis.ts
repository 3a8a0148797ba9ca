// The zoomable time axis: where a pointer falls in frames, how far the view
// may zoom, and how zooming and panning keep the view inside the timeline.

import { secondsToFrames } from "../model";

export interface TimelineView {
  /** Pixels, 0 or negative. */
  panX: number;
  /** 1 or more. */
  zoom: number;
}

export const INITIAL_VIEW: TimelineView = { panX: 0, zoom: 1 };
export const MIN_ZOOM = 1;
export const ZOOM_OUT_STEP = 0.88;
export const ZOOM_IN_STEP = 1.14;
const MAX_PIXELS_PER_FRAME = 16;

const clamp = (value: number, low: number, high: number): number => Math.min(high, Math.max(low, value));
const round3 = (value: number): number => Math.round(value * 1000) / 1000;

/** Frames of the drawn length: never under one second, so an empty timeline still has an axis. */
export function axisFrames(lengthSeconds: number, fps: number): number {
  return Math.max(1, secondsToFrames(Math.max(1, lengthSeconds), fps));
}

/** The zoom at which one frame is 16 px wide; never below 1. */
export function maximumZoom(totalFrames: number, width: number): number {
  return Math.max(MIN_ZOOM, Math.round((MAX_PIXELS_PER_FRAME * totalFrames * 1000) / Math.max(1, width)) / 1000);
}

/** The frame under a pointer at `offsetX` px from the viewport's left edge; outside the viewport it is clamped. */
export function frameAtOffset(offsetX: number, width: number, view: TimelineView, totalFrames: number): number {
  const x = (Math.min(width, Math.max(0, offsetX)) - view.panX) / Math.max(0.001, view.zoom);
  const fraction = clamp(x / Math.max(1, width), 0, 1);
  return clamp(Math.round(fraction * totalFrames), 0, totalFrames);
}

/**
 * The frames whose clips draw their pictures and waveforms: the view and one
 * view's length on either side, so a pan or a zoom step reveals them drawn.
 * Clips further out keep their box and name only.
 */
export function mediaWindow(width: number, view: TimelineView, totalFrames: number): { from: number; to: number } {
  const first = frameAtOffset(0, width, view, totalFrames);
  const last = frameAtOffset(width, width, view, totalFrames);
  const span = last - first;
  return { from: Math.max(0, first - span), to: Math.min(totalFrames, last + span) };
}

/** A frame's place as a percentage of the drawn length. */
export function framePercent(frame: number, totalFrames: number): number {
  return clamp((frame / Math.max(1, totalFrames)) * 100, 0, 100);
}

function clampPan(panX: number, width: number, zoom: number): number {
  return Math.round(clamp(panX, Math.min(0, width - width * zoom), 0));
}

/** The view zoomed by `factor` with the point at `anchorX` (px from the viewport's left) kept in place. */
export function zoomAt(view: TimelineView, factor: number, anchorX: number, width: number, maximum: number): TimelineView {
  const zoom = Math.min(maximum, Math.max(MIN_ZOOM, round3(view.zoom * factor)));
  const panX = anchorX - ((anchorX - view.panX) / view.zoom) * zoom;
  return { zoom, panX: clampPan(panX, width, zoom) };
}

/** The view kept inside a maximum that fell (a shorter timeline, a narrower panel): zoomed out at the centre. */
export function fitViewToMaximum(view: TimelineView, width: number, maximum: number): TimelineView {
  if (view.zoom <= maximum) return view;
  return zoomAt(view, maximum / view.zoom, width / 2, width, maximum);
}

export function panBy(view: TimelineView, delta: number, width: number): TimelineView {
  const panX = clampPan(view.panX - delta, width, view.zoom);
  return panX === view.panX ? view : { ...view, panX };
}

/** The pan bar's thumb: its width in percent and its left in px. */
export function panThumb(view: TimelineView): { widthPercent: number; left: number } {
  return { widthPercent: 100 / view.zoom, left: -view.panX / view.zoom };
}

/** A press on the pan bar outside its thumb centres the view at that place. */
export function centreViewAt(view: TimelineView, offsetX: number, width: number): TimelineView {
  return { ...view, panX: clampPan(width / 2 - offsetX * view.zoom, width, view.zoom) };
}

/** Dragging the thumb by `dx` px moves the content the other way, scaled by the zoom. */
export function dragPanThumb(start: TimelineView, dx: number, width: number): TimelineView {
  return { ...start, panX: clampPan(start.panX - dx * start.zoom, width, start.zoom) };
}

/** The zoom as shown: a whole percentage. */
export function zoomPercent(zoom: number): string {
  return `${Math.round(zoom * 100)}%`;
}
