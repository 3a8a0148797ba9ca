// The canvas's mini map. The library's map keeps the view rectangle, its pan
// and zoom; the nodes are drawn once into a bitmap under it. A pan then
// repaints the rectangle over that bitmap instead of every node's outline, and
// the bitmap is drawn again only when a node's box, the map's extent or the
// skin changes.

import { MiniMap, Panel, useReactFlowStoreApi, type InternalNode, type ViewportStore } from "@xyflow/react";
import { useEffect, useRef } from "react";

import { useSettingsStore } from "../../shell";

export const MINI_MAP_WIDTH = 200;
export const MINI_MAP_HEIGHT = 150;
// The margin around the nodes, in map pixels, as the library's map keeps it.
const OFFSET_SCALE = 5;
const NODE_STROKE_WIDTH = 3;

export interface MapRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** What the bitmap shows: the nodes' boxes within the map's extent, both in flow units. */
export interface MiniMapLayer {
  viewBox: MapRect;
  nodes: readonly MapRect[];
}

export type DrawMiniMapLayer = (canvas: HTMLCanvasElement, layer: MiniMapLayer) => void;

interface NodeBoxes {
  /** Every shown node's box, sized or not: the extent covers them all. */
  bounds: MapRect | null;
  /** The boxes that have a size: only those are drawn. */
  rects: MapRect[];
}

function union(a: MapRect, b: MapRect): MapRect {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, width: Math.max(a.x + a.width, b.x + b.width) - x, height: Math.max(a.y + a.height, b.y + b.height) - y };
}

function sameRect(a: MapRect, b: MapRect): boolean {
  return a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
}

function sameRects(a: readonly MapRect[], b: readonly MapRect[]): boolean {
  return a === b || (a.length === b.length && a.every((rect, index) => sameRect(rect, b[index] as MapRect)));
}

export function sameLayer(a: MiniMapLayer, b: MiniMapLayer): boolean {
  return sameRect(a.viewBox, b.viewBox) && sameRects(a.nodes, b.nodes);
}

function nodeBoxes(nodeLookup: ReadonlyMap<string, InternalNode>): NodeBoxes {
  let bounds: MapRect | null = null;
  const rects: MapRect[] = [];
  for (const node of nodeLookup.values()) {
    if (node.hidden) continue;
    const { x, y } = node.internals.positionAbsolute;
    const rect = {
      x,
      y,
      width: node.measured?.width ?? node.width ?? node.initialWidth ?? 0,
      height: node.measured?.height ?? node.height ?? node.initialHeight ?? 0,
    };
    bounds = bounds === null ? rect : union(bounds, rect);
    if (rect.width !== 0 && rect.height !== 0) rects.push(rect);
  }
  return { bounds, rects };
}

/** The part of the flow the view shows. */
function viewOf({ transform: [x, y, zoom], width, height }: ViewportStore): MapRect {
  return { x: -x / zoom, y: -y / zoom, width: width / zoom, height: height / zoom };
}

/** The map's extent: the nodes and the view together, centred with a margin, in the map's proportions. */
export function miniMapViewBox(nodesBounds: MapRect | null, view: MapRect): MapRect {
  const bounds = nodesBounds === null ? view : union(nodesBounds, view);
  const scale = Math.max(bounds.width / MINI_MAP_WIDTH, bounds.height / MINI_MAP_HEIGHT);
  const width = scale * MINI_MAP_WIDTH;
  const height = scale * MINI_MAP_HEIGHT;
  const offset = OFFSET_SCALE * scale;
  return {
    x: bounds.x - (width - bounds.width) / 2 - offset,
    y: bounds.y - (height - bounds.height) / 2 - offset,
    width: width + offset * 2,
    height: height + offset * 2,
  };
}

/** Fills and outlines every node box as the map's own node shapes would, in the skin's colours. */
export const drawMiniMapLayer: DrawMiniMapLayer = (canvas, { viewBox, nodes }) => {
  const ratio = window.devicePixelRatio || 1;
  canvas.width = Math.round(MINI_MAP_WIDTH * ratio);
  canvas.height = Math.round(MINI_MAP_HEIGHT * ratio);
  const context = canvas.getContext("2d");
  if (context === null || viewBox.width <= 0 || viewBox.height <= 0) return;
  const style = getComputedStyle(canvas);
  const colour = (name: string) => style.getPropertyValue(name).trim();
  const scale = Math.min((MINI_MAP_WIDTH * ratio) / viewBox.width, (MINI_MAP_HEIGHT * ratio) / viewBox.height);
  context.setTransform(scale, 0, 0, scale, -viewBox.x * scale, -viewBox.y * scale);
  context.fillStyle = colour("--xy-minimap-node-background-color") || "#2b2b2b";
  context.strokeStyle = colour("--xy-minimap-node-stroke-color") || "transparent";
  context.lineWidth = NODE_STROKE_WIDTH;
  for (const rect of nodes) {
    context.fillRect(rect.x, rect.y, rect.width, rect.height);
    context.strokeRect(rect.x, rect.y, rect.width, rect.height);
  }
};

/** The nodes' bitmap, kept in step with the flow's stores outside React: a pan must not render anything. */
function MiniMapNodesLayer({ draw }: { draw: DrawMiniMapLayer }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const { nodesStore, viewportStore } = useReactFlowStoreApi();
  // The colours come from the skin's variables.
  const skin = useSettingsStore((state) => state.skin);

  useEffect(() => {
    const element = canvas.current;
    if (element === null) return undefined;
    let nodes = nodeBoxes(nodesStore.getState().nodeLookup);
    let drawn: MiniMapLayer | null = null;
    const refresh = () => {
      const layer = { viewBox: miniMapViewBox(nodes.bounds, viewOf(viewportStore.getState())), nodes: nodes.rects };
      if (drawn !== null && sameLayer(drawn, layer)) return;
      drawn = layer;
      draw(element, layer);
    };
    refresh();
    // refresh() compares the layer it would draw with the one drawn, so a
    // change that moves no box draws nothing.
    const stopNodes = nodesStore.subscribe((state) => {
      nodes = nodeBoxes(state.nodeLookup);
      refresh();
    });
    const stopView = viewportStore.subscribe(refresh);
    return () => {
      stopNodes();
      stopView();
    };
  }, [nodesStore, viewportStore, draw, skin]);

  return (
    <Panel position="bottom-right" className="canvas-minimap-layer" aria-hidden="true">
      <canvas ref={canvas} style={{ width: MINI_MAP_WIDTH, height: MINI_MAP_HEIGHT }} />
    </Panel>
  );
}

// The map's own shapes are left out: the bitmap under it shows the nodes.
const NoNodeShape = () => null;

export interface CachedMiniMapProps {
  /** Draws the nodes' bitmap; tests count its calls. */
  draw?: DrawMiniMapLayer;
}

export function CachedMiniMap({ draw = drawMiniMapLayer }: CachedMiniMapProps) {
  return (
    <>
      <MiniMapNodesLayer draw={draw} />
      <MiniMap
        className="canvas-minimap"
        pannable
        zoomable
        width={MINI_MAP_WIDTH}
        height={MINI_MAP_HEIGHT}
        nodeStrokeWidth={NODE_STROKE_WIDTH}
        nodeComponent={NoNodeShape}
      />
    </>
  );
}
