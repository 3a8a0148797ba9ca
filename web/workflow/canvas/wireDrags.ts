// The ends of wire drags. A wire dragged out of an output and released over
// the timeline puts that port's first output on the timeline instead of
// connecting anything; an edge end dragged off its handle and released
// anywhere but on a valid handle takes the edge away.

import { outputAssetsForPort, portBaseId } from "../../generation";
import type { GraphEdge, GraphNode, OutputAsset } from "../../model";
import { isTextEntryTarget } from "../../shell";
import { useWorkflowGraphStore } from "../graphStore";
import { workflowTimeline } from "../ports";
import { outputsOfRun } from "./outputsOfRun";

export const WIRE_DRAG_CLASS = "studio-wire-drag-active";

/** What a wire or an edge end is dragged by. */
const WIRE_GRIPS = ".react-flow__handle, .react-flow__edgeupdater";

/**
 * A press that may start a wire starts no text selection: the engine would
 * otherwise stretch one over every prompt the pointer crosses on its way.
 * The text field that had the focus gives it up, as with any press outside it.
 */
export function keepWirePressFromSelecting(event: MouseEvent): void {
  if (event.button !== 0 || !(event.target instanceof Element) || event.target.closest(WIRE_GRIPS) === null) return;
  event.preventDefault();
  const active = document.activeElement;
  if (active instanceof HTMLElement && isTextEntryTarget(active)) active.blur();
}

/** Where a pointer or touch gesture ended, in window coordinates. */
export function releasePoint(event: MouseEvent | TouchEvent): { x: number; y: number } | null {
  if ("changedTouches" in event) {
    const touch = event.changedTouches[0];
    return touch === undefined ? null : { x: touch.clientX, y: touch.clientY };
  }
  return { x: event.clientX, y: event.clientY };
}

function elementAt(event: MouseEvent | TouchEvent, point: { x: number; y: number }): Element | null {
  // A touch's target stays where the touch began, so only the point tells.
  const found = typeof document.elementFromPoint === "function" ? document.elementFromPoint(point.x, point.y) : null;
  if (found !== null) return found;
  return event.target instanceof Element ? event.target : null;
}

/** The first output of one output port of a node's last run, if it has one. */
export function firstOutputOfPort(
  node: GraphNode | undefined,
  handleId: string | null,
  outputs: readonly OutputAsset[],
): string | undefined {
  if (node === undefined) return undefined;
  const { run, templateType } = node.data;
  const ids = outputsOfRun(outputs, run).map((output) => output.id);
  const port = handleId === null ? null : portBaseId(templateType, handleId);
  return outputAssetsForPort(ids, run?.outputAssetPorts, port, outputs)[0];
}

/** Hands the port's first output to the timeline when the wire ended over it; true when it did. */
export function sendWireToTimeline(
  event: MouseEvent | TouchEvent,
  node: GraphNode | undefined,
  handleId: string | null,
  outputs: readonly OutputAsset[],
): boolean {
  const point = releasePoint(event);
  if (point === null) return false;
  if (elementAt(event, point)?.closest(".timeline-dock") == null) return false;
  const outputId = firstOutputOfPort(node, handleId, outputs);
  workflowTimeline().dropOutput(outputId === undefined ? { clientX: point.x, clientY: point.y } : { clientX: point.x, clientY: point.y, outputId });
  return true;
}

/** Ends a drag of an edge's end: unless it landed on a valid handle (which moved it), the edge goes. */
export function endReconnect(edge: GraphEdge, landedOnValidHandle: boolean | null): void {
  if (landedOnValidHandle !== true) useWorkflowGraphStore.getState().removeEdge(edge.id);
}
