// The sizes a resize drag gives. A media area whose picture keeps its ratio
// grows only in width (its height follows the picture), so a vertical drag
// there is turned into the width that would give that height.

import type { NodeSize } from "../graphStore";
import { MEDIA_HEIGHT_LIMITS, PROMPT_HEIGHT_LIMITS, PROMPT_WIDTH_LIMITS } from "./nodeView";

export type ResizeEdge = "right" | "bottom" | "corner";

export interface ResizeStart {
  box: "prompt" | "media";
  width: number;
  height: number;
  /** Width / height of a media stage that keeps its picture's ratio. */
  ratio?: number;
}

const clamp = (value: number, limits: { min: number; max: number }): number =>
  Math.min(limits.max, Math.max(limits.min, Math.round(value)));

/** The width change of a corner drag on a fixed-ratio stage: both pulls add up when they oppose, else the stronger wins. */
function cornerWidthChange(dx: number, fromHeight: number): number {
  if (Math.sign(dx) * Math.sign(fromHeight) < 0) return dx + fromHeight;
  return Math.abs(fromHeight) > Math.abs(dx) ? fromHeight : dx;
}

/** The size to write after the pointer moved by (dx, dy) flow units since the press. */
export function resizedSize(start: ResizeStart, edge: ResizeEdge, dx: number, dy: number): NodeSize {
  if (start.box === "media" && start.ratio !== undefined && Number.isFinite(start.ratio) && start.ratio > 0) {
    const fromHeight = dy * start.ratio;
    const change = edge === "right" ? dx : edge === "bottom" ? fromHeight : cornerWidthChange(dx, fromHeight);
    return { width: clamp(start.width + change, PROMPT_WIDTH_LIMITS) };
  }
  const heightLimits = start.box === "prompt" ? PROMPT_HEIGHT_LIMITS : MEDIA_HEIGHT_LIMITS;
  const width = clamp(start.width + dx, PROMPT_WIDTH_LIMITS);
  const height = clamp(start.height + dy, heightLimits);
  if (edge === "right") return { width };
  if (edge === "bottom") return { height };
  return { width, height };
}
