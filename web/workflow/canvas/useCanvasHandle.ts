// The flow's handle once it is up: the viewport listeners it needs, and the
// conversions from the window's pixels into the flow's coordinates.

import type { ReactFlowInstance } from "@xyflow/react";
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";

import type { GraphEdge, GraphNode } from "../../model";
import { attachCanvasViewport } from "./canvasViewport";
import type { FlowPoint } from "./canvasDrops";
import type { ScreenPoint } from "./outputGroupDrag";

export type FlowHandle = ReactFlowInstance<GraphNode, GraphEdge>;

export function useCanvasHandle(shellRef: RefObject<HTMLDivElement | null>) {
  const [handle, setHandle] = useState<FlowHandle | null>(null);
  // Listeners made once read the handle through this.
  const handleRef = useRef<FlowHandle | null>(null);

  const onInit = useCallback((instance: FlowHandle) => {
    handleRef.current = instance;
    setHandle(instance);
  }, []);
  useEffect(() => (handle === null ? undefined : attachCanvasViewport(handle, shellRef.current)), [handle, shellRef]);

  const toFlow = useCallback((clientX: number, clientY: number): FlowPoint => {
    const flow = handleRef.current;
    return flow === null ? { x: clientX, y: clientY } : flow.screenToFlowPosition({ x: clientX, y: clientY });
  }, []);

  /** Where on screen a wire's target handle sits, for a drag that draws the wire itself. */
  const locateTarget = useCallback((edge: GraphEdge): ScreenPoint | null => {
    const flow = handleRef.current;
    const node = flow?.getInternalNode(edge.target);
    const bounds = node?.internals.handleBounds?.target?.find((candidate) => candidate.id === edge.targetHandle);
    if (flow == null || node === undefined || bounds === undefined) return null;
    const { x, y } = node.internals.positionAbsolute;
    return flow.flowToScreenPosition({ x: x + bounds.x + bounds.width / 2, y: y + bounds.y + bounds.height / 2 });
  }, []);

  return { ready: handle !== null, handleRef, onInit, toFlow, locateTarget };
}
