// Copy, paste and delete of the canvas. A key counts only for the canvas the
// user last pressed in, while it is on screen and no dialog or text field
// has the key: every open workflow tab has its own canvas listening.

import type { ReactFlowInstance } from "@xyflow/react";

import type { GraphEdge, GraphNode } from "../../model";
import { isTextEntryTarget, matchesShortcut, useSettingsStore } from "../../shell";
import { useWorkflowGraphStore } from "../graphStore";
import type { PasteArea } from "../graphClipboard";
import { workflowOutputs, workflowTimeline } from "../ports";

/** A pasted group needs this much room inside the view before the view stays put. */
export const PASTE_FIT_MARGIN = 48;
export const PASTE_FIT_PADDING = 0.1;

export type CanvasHandle = Pick<ReactFlowInstance<GraphNode, GraphEdge>, "screenToFlowPosition" | "fitBounds">;

export interface CanvasKeyContext {
  shell: HTMLElement | null;
  /** The last pointer press in the document landed inside this canvas. */
  pointerInside: boolean;
  handle: CanvasHandle | null;
}

const isDisplayed = (element: HTMLElement): boolean => element.getClientRects().length > 0;

function keyIsForCanvas(event: KeyboardEvent, context: CanvasKeyContext): context is CanvasKeyContext & {
  shell: HTMLElement;
  handle: CanvasHandle;
} {
  return (
    !event.defaultPrevented &&
    !event.isComposing &&
    context.pointerInside &&
    !isTextEntryTarget(event.target) &&
    context.shell !== null &&
    isDisplayed(context.shell) &&
    context.handle !== null &&
    document.querySelector('[aria-modal="true"]') === null
  );
}

/** The part of the flow that the canvas shows, unsnapped. */
export function visibleFlowArea(shell: HTMLElement, handle: CanvasHandle): PasteArea {
  const rect = shell.getBoundingClientRect();
  const topLeft = handle.screenToFlowPosition({ x: rect.left, y: rect.top }, { snapToGrid: false });
  const bottomRight = handle.screenToFlowPosition({ x: rect.right, y: rect.bottom }, { snapToGrid: false });
  return { x: topLeft.x, y: topLeft.y, width: bottomRight.x - topLeft.x, height: bottomRight.y - topLeft.y };
}

const widthOf = (node: GraphNode): number => node.measured?.width ?? node.width ?? 0;
const heightOf = (node: GraphNode): number => node.measured?.height ?? node.height ?? 0;

export function boundsOf(nodes: readonly GraphNode[]): PasteArea | null {
  if (nodes.length === 0) return null;
  const left = Math.min(...nodes.map((node) => node.position.x));
  const top = Math.min(...nodes.map((node) => node.position.y));
  const right = Math.max(...nodes.map((node) => node.position.x + widthOf(node)));
  const bottom = Math.max(...nodes.map((node) => node.position.y + heightOf(node)));
  return { x: left, y: top, width: right - left, height: bottom - top };
}

function paste(event: KeyboardEvent, shell: HTMLElement, handle: CanvasHandle): void {
  const area = visibleFlowArea(shell, handle);
  if (!useWorkflowGraphStore.getState().pasteCopiedNodes(area)) return;
  event.preventDefault();
  event.stopPropagation();
  workflowOutputs().select(null);
  workflowTimeline().clearClipSelection();
  const bounds = boundsOf(useWorkflowGraphStore.getState().nodes.filter((node) => node.selected));
  if (
    bounds !== null &&
    (bounds.width > area.width - PASTE_FIT_MARGIN || bounds.height > area.height - PASTE_FIT_MARGIN)
  ) {
    void handle.fitBounds(bounds, { padding: PASTE_FIT_PADDING });
  }
}

export function handleCanvasKey(event: KeyboardEvent, context: CanvasKeyContext): void {
  if (!keyIsForCanvas(event, context)) return;
  const { shortcuts } = useSettingsStore.getState();
  const graph = useWorkflowGraphStore.getState();
  if (matchesShortcut(shortcuts.copyNodes, event)) {
    // With nothing selected the key keeps its usual meaning.
    if (graph.copySelectedNodes()) {
      event.preventDefault();
      event.stopPropagation();
    }
    return;
  }
  if (matchesShortcut(shortcuts.pasteNodes, event)) {
    paste(event, context.shell, context.handle);
    return;
  }
  if (matchesShortcut(shortcuts.deleteSelection, event) && graph.removeSelectedElements()) {
    event.preventDefault();
  }
}
