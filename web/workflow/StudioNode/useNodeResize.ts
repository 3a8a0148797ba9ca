// Resize drags on a node: the prompt grip sizes the prompt box, the node's
// own edges size the media area (the prompt box on nodes without one).

import { useCallback, type PointerEvent as ReactPointerEvent, type RefObject } from "react";

import { useWorkflowGraphStore } from "../graphStore";
import { resizedSize, type ResizeEdge, type ResizeStart } from "./resize";

export interface NodeResizeSizes {
  promptWidth: number;
  promptHeight: number;
  mediaHeight: number;
  /** "w / h" of the media stage, used when the stage cannot be measured. */
  mediaAspectRatio?: string;
}

const ratioOfStyle = (value: string | undefined): number | undefined => {
  const match = value === undefined ? null : /^\s*([\d.]+)\s*\/\s*([\d.]+)\s*$/.exec(value);
  if (match === null) return undefined;
  const ratio = Number(match[1]) / Number(match[2]);
  return Number.isFinite(ratio) && ratio > 0 ? ratio : undefined;
};

/** On-screen size over layout size: the canvas zoom as this node sees it. */
function zoomFactors(root: HTMLElement | null): { x: number; y: number } {
  if (root === null) return { x: 1, y: 1 };
  const rect = root.getBoundingClientRect();
  const x = root.offsetWidth > 0 && rect.width > 0 ? rect.width / root.offsetWidth : 1;
  const y = root.offsetHeight > 0 && rect.height > 0 ? rect.height / root.offsetHeight : 1;
  return { x, y };
}

function mediaStart(root: HTMLElement | null, sizes: NodeResizeSizes): ResizeStart {
  const area = root?.querySelector<HTMLElement>(".graph-node-media") ?? null;
  const stage = area?.querySelector<HTMLElement>(".fixed-ratio") ?? null;
  let ratio: number | undefined;
  if (stage !== null) {
    const rect = stage.getBoundingClientRect();
    ratio = rect.width > 0 && rect.height > 0 ? rect.width / rect.height : ratioOfStyle(sizes.mediaAspectRatio);
  }
  const measured = area?.offsetHeight ?? 0;
  return { box: "media", width: sizes.promptWidth, height: measured > 0 ? measured : sizes.mediaHeight, ratio };
}

export type ResizeTarget = "prompt" | "node";

export function useNodeResize(
  nodeId: string,
  rootRef: RefObject<HTMLElement | null>,
  sizes: NodeResizeSizes,
  nodeHandlesSizePrompt: boolean,
): (target: ResizeTarget, edge: ResizeEdge) => (event: ReactPointerEvent<HTMLElement>) => void {
  return useCallback(
    (target, edge) => (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      event.stopPropagation();
      const handle = event.currentTarget;
      const root = rootRef.current;
      const zoom = zoomFactors(root);
      const promptBox = target === "prompt" || nodeHandlesSizePrompt;
      const start: ResizeStart = promptBox
        ? { box: "prompt", width: sizes.promptWidth, height: sizes.promptHeight }
        : mediaStart(root, sizes);
      const origin = { x: event.clientX, y: event.clientY };
      const pointerId = event.pointerId;
      const store = useWorkflowGraphStore.getState();

      const onMove = (move: PointerEvent) => {
        if (move.pointerId !== pointerId) return;
        const size = resizedSize(start, edge, (move.clientX - origin.x) / zoom.x, (move.clientY - origin.y) / zoom.y);
        if (start.box === "prompt") store.updateNodePromptSize(nodeId, size);
        else store.updateNodeMediaSize(nodeId, size);
      };
      const end = (ended: PointerEvent) => {
        if (ended.pointerId !== pointerId) return;
        handle.removeEventListener("pointermove", onMove);
        handle.removeEventListener("pointerup", end);
        handle.removeEventListener("pointercancel", end);
        handle.removeEventListener("lostpointercapture", end);
        if (handle.hasPointerCapture?.(pointerId)) handle.releasePointerCapture(pointerId);
      };
      handle.setPointerCapture?.(pointerId);
      handle.addEventListener("pointermove", onMove);
      handle.addEventListener("pointerup", end);
      handle.addEventListener("pointercancel", end);
      handle.addEventListener("lostpointercapture", end);
    },
    [nodeId, rootRef, sizes.promptWidth, sizes.promptHeight, sizes.mediaHeight, sizes.mediaAspectRatio, nodeHandlesSizePrompt],
  );
}
