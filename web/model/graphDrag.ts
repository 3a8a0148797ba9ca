// The payload with which the panels hand things to the graph canvas, and the
// in-memory side of a drag: browsers hide a transfer's data while it hovers
// and other windows never see it, so the drop falls back to what is kept here.

import { isPlainObject } from "../bridge";

export const GRAPH_DRAG_TYPE = "application/x-zuvi-studio-graph-drag";

export type ProjectItemMediaKind = "audio" | "image" | "video";

export type GraphDragPayload =
  | { kind: "node-template"; templateType: string; variantId?: string }
  | { kind: "output"; outputId: string }
  | { kind: "project-item"; path: string; name: string; mediaKind: ProjectItemMediaKind };

export interface DragSourceSnapshot {
  thumbnailUrl?: string;
  width: number;
  height: number;
  offsetX: number;
  offsetY: number;
}

export interface DragSource {
  element: HTMLElement;
  clientX: number;
  clientY: number;
}

const ACTIVE_CLASS = "studio-graph-drag-active";
const NODE_TEMPLATE_CLASS = "studio-graph-drag-node-template";
const OUTPUT_CLASS = "studio-graph-drag-output";
const SNAPSHOT_LONGER_SIDE = 256;

let activePayload: GraphDragPayload | null = null;
let activeSource: DragSourceSnapshot | null = null;

export function activeGraphDrag(): GraphDragPayload | null {
  return activePayload;
}

export function activeGraphDragSource(): DragSourceSnapshot | null {
  return activeSource;
}

/** The payload that a parsed JSON value stands for, or null when it is not a well-formed one. */
export function graphDragPayloadOf(value: unknown): GraphDragPayload | null {
  if (!isPlainObject(value)) return null;
  switch (value.kind) {
    case "node-template":
      if (typeof value.templateType !== "string") return null;
      return typeof value.variantId === "string"
        ? { kind: "node-template", templateType: value.templateType, variantId: value.variantId }
        : { kind: "node-template", templateType: value.templateType };
    case "output":
      return typeof value.outputId === "string" ? { kind: "output", outputId: value.outputId } : null;
    case "project-item": {
      const { mediaKind, name, path } = value;
      if (mediaKind !== "audio" && mediaKind !== "image" && mediaKind !== "video") return null;
      if (typeof name !== "string" || typeof path !== "string") return null;
      return { kind: "project-item", path, name, mediaKind };
    }
    default:
      return null;
  }
}

function listsPayloadType(transfer: DataTransfer | null | undefined): boolean {
  return transfer !== null && transfer !== undefined && Array.from(transfer.types ?? []).includes(GRAPH_DRAG_TYPE);
}

export function hasGraphDrag(transfer: DataTransfer | null | undefined): boolean {
  return activePayload !== null || listsPayloadType(transfer);
}

export function readGraphDragPayload(transfer: DataTransfer | null | undefined): GraphDragPayload | null {
  const raw = transfer?.getData(GRAPH_DRAG_TYPE) ?? "";
  if (raw === "") return activePayload;
  try {
    return graphDragPayloadOf(JSON.parse(raw));
  } catch {
    return null;
  }
}

function visibleFaceImage(element: HTMLElement): HTMLImageElement | null {
  const image = element.querySelector<HTMLImageElement>(".output-tile-face img");
  return image !== null && image.complete && image.naturalWidth > 0 && (image.currentSrc || image.src) !== "" ? image : null;
}

function videoFrameUrl(element: HTMLElement): string | undefined {
  const video = element.querySelector<HTMLVideoElement>(".output-tile-face video");
  if (video === null || video.readyState < 2 || video.videoWidth <= 0 || video.videoHeight <= 0) return undefined;
  const scale = Math.min(1, SNAPSHOT_LONGER_SIDE / Math.max(video.videoWidth, video.videoHeight));
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.round(video.videoWidth * scale));
  canvas.height = Math.max(1, Math.round(video.videoHeight * scale));
  try {
    const context = canvas.getContext("2d");
    if (context === null) return undefined;
    context.drawImage(video, 0, 0, canvas.width, canvas.height);
    return canvas.toDataURL("image/jpeg", 0.8);
  } catch {
    return undefined;
  }
}

export function dragSourceSnapshot({ element, clientX, clientY }: DragSource): DragSourceSnapshot {
  const rect = element.getBoundingClientRect();
  const image = visibleFaceImage(element);
  const thumbnailUrl = image !== null ? image.currentSrc || image.src : videoFrameUrl(element);
  return {
    ...(thumbnailUrl === undefined ? {} : { thumbnailUrl }),
    width: rect.width,
    height: rect.height,
    offsetX: clientX - rect.left,
    offsetY: clientY - rect.top,
  };
}

// The floating preview is drawn by the canvas instead of the browser's picture.
// The engine draws the drag picture from the element only once the drag-start
// handlers have returned, and WebKitGTK cancels the whole drag when that
// element has left the page by then: it goes in the next task.
function hideDragImage(transfer: DataTransfer): void {
  if (typeof transfer.setDragImage !== "function") return;
  const blank = document.createElement("canvas");
  blank.width = 1;
  blank.height = 1;
  blank.className = "studio-transparent-drag-image";
  Object.assign(blank.style, { position: "fixed", left: "-1000px", top: "-1000px", pointerEvents: "none" });
  document.body.appendChild(blank);
  try {
    transfer.setDragImage(blank, 0, 0);
  } finally {
    setTimeout(() => blank.remove(), 0);
  }
}

export function startGraphDrag(
  transfer: DataTransfer,
  payload: GraphDragPayload,
  text: string,
  source?: DragSource,
): void {
  activePayload = payload;
  activeSource = source === undefined ? null : dragSourceSnapshot(source);
  document.body.classList.add(ACTIVE_CLASS, payload.kind === "node-template" ? NODE_TEMPLATE_CLASS : OUTPUT_CLASS);
  transfer.effectAllowed = "move";
  transfer.setData(GRAPH_DRAG_TYPE, JSON.stringify(payload));
  transfer.setData("text/plain", text);
  hideDragImage(transfer);
}

export function endGraphDrag(): void {
  activePayload = null;
  activeSource = null;
  document.body.classList.remove(ACTIVE_CLASS, NODE_TEMPLATE_CLASS, OUTPUT_CLASS);
}
