// The gallery mounts only the rows in and near view. Every row has the same
// height, worked out from the tile width, so the rows out of view are a
// padding of known size and the scroll bar stays true without mounting them.

import { useCallback, useLayoutEffect, useState, type RefObject } from "react";

/** These match .outputs-grid and .output-tile in outputsPanel.css. */
export const GRID_PADDING = 8;
export const GRID_GAP = 8;
export const MIN_TILE_WIDTH = 112;
const TILE_CHROME = 2 + 8; // border and padding, both sides
const TILE_GAP = 4;
const NAME_HEIGHT = 15;
const FACE_RATIO = 10 / 16;
/** A row mounted beyond each edge of the view, so a scroll or a Tab finds its tiles already there. */
const OVERSCAN_ROWS = 1;
/** Before the first layout (or without one) the grid assumes a modest panel. */
const FALLBACK_SIZE = { width: 360, height: 720 };

export interface GridGeometry {
  columns: number;
  rowHeight: number;
}

export function gridGeometry(clientWidth: number): GridGeometry {
  const inner = Math.max(0, clientWidth - 2 * GRID_PADDING);
  const columns = Math.max(1, Math.floor((inner + GRID_GAP) / (MIN_TILE_WIDTH + GRID_GAP)));
  const tileWidth = Math.max(MIN_TILE_WIDTH, (inner - (columns - 1) * GRID_GAP) / columns);
  const rowHeight = Math.ceil((tileWidth - TILE_CHROME) * FACE_RATIO + TILE_CHROME + TILE_GAP + NAME_HEIGHT);
  return { columns, rowHeight };
}

export interface TileWindow extends GridGeometry {
  /** Index of the first mounted tile and one past the last. */
  start: number;
  end: number;
  /** Space above the first mounted row and the height of all rows. */
  offset: number;
  height: number;
}

export function tileWindow(count: number, size: { width: number; height: number }, scrollTop: number): TileWindow {
  const { columns, rowHeight } = gridGeometry(size.width);
  const rows = Math.ceil(count / columns);
  const stride = rowHeight + GRID_GAP;
  const top = Math.max(0, scrollTop - GRID_PADDING);
  const firstRow = Math.min(Math.max(0, rows - 1), Math.max(0, Math.floor(top / stride) - OVERSCAN_ROWS));
  const lastRow = Math.min(rows, Math.ceil((top + size.height) / stride) + OVERSCAN_ROWS);
  return {
    columns,
    rowHeight,
    start: firstRow * columns,
    end: Math.min(count, Math.max(firstRow, lastRow) * columns),
    offset: firstRow * stride,
    height: rows === 0 ? 0 : rows * stride - GRID_GAP,
  };
}

interface Viewport {
  width: number;
  height: number;
  scrollTop: number;
}

function readViewport(element: HTMLElement | null): Viewport {
  if (element === null || element.clientHeight === 0 || element.clientWidth === 0) return { ...FALLBACK_SIZE, scrollTop: 0 };
  return { width: element.clientWidth, height: element.clientHeight, scrollTop: element.scrollTop };
}

/** Which tiles of `count` the scrolling element shows; re-rendered only when that range or the row geometry changes. */
export function useTileWindow(scroller: RefObject<HTMLElement | null>, count: number): { window: TileWindow; onScroll: () => void } {
  const [viewport, setViewport] = useState<Viewport>(() => ({ ...FALLBACK_SIZE, scrollTop: 0 }));
  const current = tileWindow(count, viewport, viewport.scrollTop);

  const update = useCallback(() => {
    const next = readViewport(scroller.current);
    setViewport((before) => {
      if (before.width === next.width && before.height === next.height) {
        const was = tileWindow(count, before, before.scrollTop);
        const now = tileWindow(count, next, next.scrollTop);
        if (was.start === now.start && was.end === now.end) return before;
      }
      return next;
    });
  }, [scroller, count]);

  useLayoutEffect(() => {
    update();
    const element = scroller.current;
    if (element === null || typeof ResizeObserver === "undefined") {
      window.addEventListener("resize", update);
      return () => window.removeEventListener("resize", update);
    }
    const observer = new ResizeObserver(update);
    observer.observe(element);
    return () => observer.disconnect();
  }, [scroller, update]);

  return { window: current, onScroll: update };
}
