// What a node and the canvas around it share: the right-button drag that
// moves every wire of one output, which the node starts and the canvas runs.

import { createContext, useContext } from "react";

import type { GraphPort } from "../graphStore";

/** Sent while files hover a node's port, so the canvas drops its own drop preview. */
export const GRAPH_DIRECT_INPUT_DRAG_EVENT = "zuvi:graph-direct-input-drag";

export interface OutputGroupDragTarget {
  edgeId: string;
  /** Screen position of the centre of the edge's target handle. */
  x: number;
  y: number;
}

export interface OutputGroupDrag {
  source: GraphPort;
  edgeIds: string[];
  targets: OutputGroupDragTarget[];
  pointer: { x: number; y: number };
  dropTarget: GraphPort | null;
}

export interface OutputGroupDragStart {
  clientX: number;
  clientY: number;
  handleId: string;
  nodeId: string;
}

export interface OutputGroupDragContextValue {
  outputGroupDrag: OutputGroupDrag | null;
  startOutputGroupDrag(start: OutputGroupDragStart): void;
}

const NO_CANVAS: OutputGroupDragContextValue = {
  outputGroupDrag: null,
  startOutputGroupDrag: () => undefined,
};

export const OutputGroupDragContext = createContext<OutputGroupDragContextValue>(NO_CANVAS);

export function useOutputGroupDrag(): OutputGroupDragContextValue {
  return useContext(OutputGroupDragContext);
}
