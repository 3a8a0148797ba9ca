// Drags anywhere in the window: the card that follows a graph drag outside
// the canvas, the drop effect over nodes and panels, and the end of every
// graph drag however it ends.

import { activeGraphDrag, activeGraphDragSource, endGraphDrag, type DragSourceSnapshot, type GraphDragPayload } from "../../model";
import { isFileDrag } from "../../outputs";
import { GRAPH_DIRECT_INPUT_DRAG_EVENT } from "../StudioNode";
import { isOverNode } from "./canvasDrops";


export interface FloatingPreview {
  payload: GraphDragPayload;
  pointer: { x: number; y: number };
  source: DragSourceSnapshot | null;
}

export interface WindowDragTarget {
  /** The canvas shell, to tell drags over it from the rest. */
  shell(): HTMLElement | null;
  setFloating(preview: FloatingPreview | null): void;
  /** Clears the drag-over flag and the drop preview. */
  clearCanvasDrag(): void;
}

const SOURCE_PANELS: Readonly<Record<GraphDragPayload["kind"], string>> = {
  "node-template": ".node-browser",
  "project-item": ".project-panel",
  output: ".outputs-panel",
};
const PANELS_TAKING_DROPS = ".outputs-panel, .node-browser, .project-panel";
const DIRECT_INPUT_TARGET = ".node-port-input-row.direct-enabled, .react-flow__handle.target.direct-input-handle";

const elementOf = (target: EventTarget | null): Element | null => (target instanceof Element ? target : null);

export function handleWindowDragOver(event: DragEvent, target: WindowDragTarget): void {
  const element = elementOf(event.target);
  const payload = activeGraphDrag();
  if (isOverNode(element)) {
    // Only files on a port that takes them directly may land on a node.
    const takesFiles = isFileDrag(event.dataTransfer) && element?.closest(DIRECT_INPUT_TARGET) != null;
    if (event.dataTransfer !== null) event.dataTransfer.dropEffect = takesFiles && payload === null ? "copy" : "none";
    event.preventDefault();
    target.clearCanvasDrag();
    target.setFloating(null);
    return;
  }
  if (payload === null) {
    target.setFloating(null);
    return;
  }
  const overCanvas = element?.closest(".canvas-shell") != null;
  const overSource = element?.closest(SOURCE_PANELS[payload.kind]) != null;
  if (overCanvas || overSource) {
    event.preventDefault();
    if (event.dataTransfer !== null) event.dataTransfer.dropEffect = "move";
  } else if (event.dataTransfer !== null) {
    event.dataTransfer.dropEffect = "none";
  }
  target.setFloating(
    overCanvas ? null : { payload, pointer: { x: event.clientX, y: event.clientY }, source: activeGraphDragSource() },
  );
}

/** Registers the window listeners of one canvas; answers their removal. */
export function listenToWindowDrags(target: WindowDragTarget): () => void {
  const clearAll = (): void => {
    target.clearCanvasDrag();
    target.setFloating(null);
  };
  const onDragOver = (event: DragEvent): void => {
    // A hidden tab's canvas leaves the window's drags to the one on screen.
    const shell = target.shell();
    if (shell === null || shell.getClientRects().length === 0) return;
    handleWindowDragOver(event, target);
  };
  const onDropCapture = (event: DragEvent): void => {
    if (elementOf(event.target)?.closest(PANELS_TAKING_DROPS) != null) event.preventDefault();
    clearAll();
  };
  const onDragFinished = (): void => {
    clearAll();
    endGraphDrag();
  };
  window.addEventListener("dragover", onDragOver, true);
  window.addEventListener("drop", onDropCapture, true);
  window.addEventListener("drop", onDragFinished);
  window.addEventListener("dragend", onDragFinished);
  window.addEventListener(GRAPH_DIRECT_INPUT_DRAG_EVENT, clearAll);
  return () => {
    window.removeEventListener("dragover", onDragOver, true);
    window.removeEventListener("drop", onDropCapture, true);
    window.removeEventListener("drop", onDragFinished);
    window.removeEventListener("dragend", onDragFinished);
    window.removeEventListener(GRAPH_DIRECT_INPUT_DRAG_EVENT, clearAll);
  };
}
