// What a clip shows as its picture: cells of the media's thumbnail strip
// along the clip, or one still.

import type { TimelineClip } from "../model";
import { clipMetadataPicture } from "../preview/previewModel";
import type { MediaCacheEntry } from "./mediaCacheStore";

export const STRIP_CELL_PX = 78;
export const MAX_STRIP_CELLS = 100;

export interface StripCell {
  /** The strip tile the cell shows. */
  tile: number;
  /** Horizontal background position that brings the tile into the cell. */
  positionPercent: number;
}

/**
 * One cell per 78 px of the clip (at most 100), each showing the tile of the
 * media time under its left edge within the shown range `from`..`to`.
 */
export function stripCells(drawnWidthPx: number, frames: number, range: { from: number; to: number }): StripCell[] {
  // Widths come from percentages of the axis; their floating-point noise must not add a cell.
  const widthPx = Math.round(drawnWidthPx * 1000) / 1000;
  const count = Math.min(MAX_STRIP_CELLS, Math.max(1, Math.ceil(widthPx / STRIP_CELL_PX)));
  const tiles = Math.max(1, Math.floor(frames));
  return Array.from({ length: count }, (_, index) => {
    const along = widthPx > 0 ? Math.min(1, (index * STRIP_CELL_PX) / widthPx) : 0;
    const at = range.from + (range.to - range.from) * along;
    const tile = Math.max(0, Math.min(tiles - 1, Math.floor(at * tiles)));
    return { tile, positionPercent: tiles > 1 ? (tile / (tiles - 1)) * 100 : 0 };
  });
}

function text(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

/** The still of a clip without strip: the cached picture, else the output's frames, else an image's own address. */
export function clipStill(clip: TimelineClip, entry: MediaCacheEntry | undefined): string | undefined {
  return text(entry?.thumbnailUrl) ?? clipMetadataPicture(clip) ?? (clip.kind === "image" ? text(clip.asset?.url) : undefined);
}

/** A CSS background image of a URL; quotes and backslashes in it cannot end the value. */
export function cssImage(url: string): string {
  return `url(${JSON.stringify(url)})`;
}
