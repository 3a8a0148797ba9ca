// The payload with which the Outputs and Files panels hand media to the
// timeline. The transfer's data stays hidden until the drop, so the payload
// of the drag in progress is also kept here.

import { graphDragPayloadOf, type GraphDragPayload } from "./graphDrag";

export const TIMELINE_DRAG_TYPE = "application/x-zuvi-studio-timeline-media";
const ACTIVE_CLASS = "studio-timeline-drag-active";

/** The graph's payloads less node templates: the timeline takes media only. */
export type TimelineDragPayload = Exclude<GraphDragPayload, { kind: "node-template" }>;

let activePayload: TimelineDragPayload | null = null;

function payloadOf(value: unknown): TimelineDragPayload | null {
  const payload = graphDragPayloadOf(value);
  return payload === null || payload.kind === "node-template" ? null : payload;
}

export function startTimelineDrag(transfer: DataTransfer, payload: TimelineDragPayload, text: string): void {
  activePayload = payload;
  document.body.classList.add(ACTIVE_CLASS);
  transfer.effectAllowed = "copyMove";
  transfer.setData(TIMELINE_DRAG_TYPE, JSON.stringify(payload));
  if (transfer.getData("text/plain") === "") transfer.setData("text/plain", text);
}

/** The transfer's payload when it holds a valid one, else the drag in progress; unparsable data is no payload. */
export function readTimelineDragPayload(transfer: DataTransfer | null | undefined): TimelineDragPayload | null {
  const raw = transfer?.getData(TIMELINE_DRAG_TYPE) ?? "";
  if (raw === "") return activePayload;
  try {
    return payloadOf(JSON.parse(raw)) ?? activePayload;
  } catch {
    return null;
  }
}

export function hasTimelineDrag(transfer: DataTransfer | null | undefined): boolean {
  return activePayload !== null || Array.from(transfer?.types ?? []).includes(TIMELINE_DRAG_TYPE);
}

/**
 * The drop effect the timeline offers: a copy, or a move for a drag that
 * allows nothing else (graph drags from the Node Library). An effect the
 * source does not allow makes the engine refuse the drop at release.
 */
export function timelineDropEffect(transfer: DataTransfer): "copy" | "move" {
  return transfer.effectAllowed === "move" || transfer.effectAllowed === "linkMove" ? "move" : "copy";
}

export function endTimelineDrag(): void {
  activePayload = null;
  document.body.classList.remove(ACTIVE_CLASS);
}

// Every drag ends with one of these on the window, wherever it was released.
if (typeof window !== "undefined") {
  window.addEventListener("dragend", endTimelineDrag);
  window.addEventListener("drop", endTimelineDrag);
}
