// Drags over the canvas: nodes, outputs and desktop files dropped on the
// empty canvas, the preview of where they will land, and the floating
// preview a drag from elsewhere shows on its way.

import { useCallback, useEffect, useState, type DragEvent as ReactDragEvent, type RefObject } from "react";

import { hasGraphDrag, readGraphDragPayload } from "../../model";
import { isFileDrag } from "../../outputs";
import type { DropPreview } from "../graphDrag";
import { dropOnCanvas, dropPreviewFor, isDroppable, isOverNode, type FlowPoint } from "./canvasDrops";
import { listenToWindowDrags, type FloatingPreview } from "./windowDrag";

/** A drag over a node is the node's own; over the canvas a graph drag moves and anything else copies. */
export const dropEffectOf = (overNode: boolean, graphDrag: boolean): DataTransfer["dropEffect"] =>
  overNode ? "none" : graphDrag ? "move" : "copy";

export function useCanvasDrops(shellRef: RefObject<HTMLDivElement | null>, toFlow: (clientX: number, clientY: number) => FlowPoint) {
  const [dragOver, setDragOver] = useState(false);
  const [dropPreview, setDropPreview] = useState<DropPreview | null>(null);
  const [floating, setFloating] = useState<FloatingPreview | null>(null);

  const clearCanvasDrag = useCallback(() => {
    setDragOver(false);
    setDropPreview(null);
  }, []);

  useEffect(() => listenToWindowDrags({ shell: () => shellRef.current, setFloating, clearCanvasDrag }), [shellRef, clearCanvasDrag]);

  const onDragOver = useCallback(
    (event: ReactDragEvent<HTMLDivElement>) => {
      const transfer = event.dataTransfer;
      if (!isDroppable(transfer)) return;
      event.preventDefault();
      const overNode = isOverNode(event.target);
      transfer.dropEffect = dropEffectOf(overNode, hasGraphDrag(transfer));
      setDragOver(!overNode);
      setDropPreview(overNode ? null : dropPreviewFor(transfer, toFlow(event.clientX, event.clientY)));
    },
    [toFlow],
  );

  const onDragLeave = useCallback(
    (event: ReactDragEvent<HTMLDivElement>) => {
      const next = event.relatedTarget;
      if (next instanceof Node && shellRef.current?.contains(next) === true) return;
      clearCanvasDrag();
    },
    [shellRef, clearCanvasDrag],
  );

  const onDrop = useCallback(
    (event: ReactDragEvent<HTMLDivElement>) => {
      const transfer = event.dataTransfer;
      if (readGraphDragPayload(transfer) === null && !isFileDrag(transfer)) return;
      event.preventDefault();
      event.stopPropagation();
      clearCanvasDrag();
      if (isOverNode(event.target)) return;
      void dropOnCanvas(transfer, toFlow(event.clientX, event.clientY));
    },
    [clearCanvasDrag, toFlow],
  );

  return { dragOver, dropPreview, floating, onDragOver, onDragLeave, onDrop };
}
